// SPDX-License-Identifier: MIT
// A host program with the library linked in statically, whose own global object uses the library
// from its constructor (before main) and from its destructor (after main). A host's global
// constructors may run before the library's and its destructors after them, in whatever order the
// linker put the objects; the library's tables and state must already exist and must still exist.
// Built under AddressSanitizer in CI, which reports reading a table that is not built yet or no
// longer there. Exits 1 (and names the failing use) when an answer differs from main's.
#include <tarvex/common.h>
#include <tarvex/errors.h>
#include <tarvex/names.h>
#include <tarvex/sysctl.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

// What the uses answer; main's answers are the reference.
struct Answers {
  std::optional<std::string> errorText;
  std::optional<std::string> familyName;
  std::string domain;
  std::optional<std::string> description;
  size_t errorTableSize = 0;
  TarvexDeviceColor color = TarvexDeviceColorNone;
  bool byteOrderRead = false;
  double byteOrder = 0;

  static Answers now() {
    Answers a;
    a.errorText = TVX_Common::errorToString(TarvexErrorSysCtlUnknownKey);
    a.familyName = TVX_Common::familyToString(TarvexDeviceFamilyMacMini);
    auto error = synthesizeError(TarvexErrorSysCtlFailed);
    a.domain = error->domain();
    a.description = error->localizedDescription();
    a.errorTableSize = TarvexErrorStrings.size();
    a.color = colorFromString(std::string("46abe0"));
    a.byteOrderRead = sysctlDoubleForKey("hw.byteorder", a.byteOrder, nullptr);
    return a;
  }
};

void expectSame(const char* when, const Answers& seen, const Answers& reference) {
  auto fail = [when](const char* what) {
    std::fprintf(stderr, "host_globals: %s differs in the global %s\n", what, when);
    std::_Exit(1);
  };
  if (seen.errorText != reference.errorText) fail("errorToString(5)");
  if (seen.familyName != reference.familyName) fail("familyToString(MacMini)");
  if (seen.domain != reference.domain) fail("the error domain of synthesizeError");
  if (seen.description != reference.description) fail("the description of synthesizeError");
  if (seen.errorTableSize != reference.errorTableSize) fail("TarvexErrorStrings");
  if (seen.color != reference.color) fail("colorFromString");
  if (seen.byteOrderRead != reference.byteOrderRead || seen.byteOrder != reference.byteOrder)
    fail("sysctlDoubleForKey(hw.byteorder)");
}

std::optional<Answers> reference;

struct HostGlobal {
  Answers atConstruction = Answers::now();
  ~HostGlobal() {
    if (reference) expectSame("destructor", Answers::now(), *reference);
  }
} hostGlobal;

}  // namespace

int main() {
  reference = Answers::now();
  // The reference itself must be the library's documented answers, or sameness proves nothing.
  if (reference->errorText != "SysCtl called with unknown key" || reference->domain != "org.tarvex.Tarvex" ||
      !reference->description || reference->errorTableSize != 12 || reference->color != TarvexDeviceColor46ABE0 ||
      !reference->byteOrderRead || (reference->byteOrder != 1234 && reference->byteOrder != 4321)) {
    std::fprintf(stderr, "host_globals: main's own answers are wrong\n");
    return 1;
  }
  expectSame("constructor", hostGlobal.atConstruction, *reference);
  std::puts("host_globals: ok");
  return 0;
}
