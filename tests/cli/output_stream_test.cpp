// SPDX-License-Identifier: MIT
// The tool writes a registry tree's text and JSON as it makes them, an entry at a time. What it
// writes must be, byte for byte, what the whole text escaped and masked, and the whole document
// as nlohmann::json prints it, would be; and an output that fails midway must fail the stream
// that the tool checks at its end.
#include <gtest/gtest.h>
#include <tarvex/errors.h>
#include <tarvex/registry_view.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <optional>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "cli.h"
#include "ioreg_select.h"
#include "line_filter.h"
#include "mask.h"
#include "os/registry_tree.h"
#include "support/scoped_source.h"
#include "value_format.h"

namespace tarvex_cli {
namespace {

constexpr const char* kSerial = "C02STREAM0SN";

// A registry whose values hold what the output stage must treat with care: a serial number the
// mask hides (also inside other values, in other cases), terminal escapes, a C1 control written
// as UTF-8, bytes that are no UTF-8, tabs, a text of several lines, empty containers.
std::shared_ptr<tvx::os::Source> hostileMachine() {
  tvx::os::RegistryBuilder b;
  b.add(b.root(), "IOPlatformExpertDevice", "MacBookPro11,1",
        {{"IOPlatformSerialNumber", std::string(kSerial)},
         {"model", tvx::Data({'M', 'a', 'c', 0})},
         {"note", std::string("serial ") + kSerial + ", lower c02stream0sn"}});
  const auto bridge =
      b.add(b.root(), "IOPCIBridge", "pci0", {{"empty", tvx::Array{}}, {"none", tvx::Dictionary{}}}, "0");
  b.add(bridge, "IOService", "esc",
        {{"escape", std::string("a\x1b[31mred\x07 \xc2\x85 end")},
         {"bad", std::string("\xff\xfe C02STREAM0SN \xc3")},
         {"lines", std::string("one\ntwo\tC02STREAM0SN\nthree")},
         {"nested", tvx::Dictionary{{"k\x01", tvx::Array{std::string("\x9b"), tvx::Number::uint64(7)}}}}});
  for (int i = 0; i < 20; ++i) b.add(bridge, "IOService", "E" + std::to_string(i), {{"A", tvx::Number::uint64(1)}});
  auto source = std::make_shared<tvx::os::Source>();
  source->setRegistry(std::move(b).build());
  return source;
}

// The `tarvex ioreg` report with these arguments (selectors, --plane).
Report ioregReport(const std::string& arguments) {
  CLI::App app;
  Command command = addIoregCommand(app);
  app.parse("ioreg " + arguments, false);
  return command.reports.front();
}

std::string shown(const std::vector<Report>& reports, bool json, bool mask, std::ostream* into = nullptr) {
  std::ostringstream out;
  std::ostringstream err;
  GlobalOptions options;
  options.json = json;
  options.mask = mask;
  showReports(Command{nullptr, reports, false}, options, into ? *into : out, err);
  return out.str();
}

class StreamedOutput : public ::testing::TestWithParam<bool> {
 protected:
  tvx::testing::ScopedSource machine_{hostileMachine()};
  bool mask() const { return GetParam(); }
  std::optional<Masker> masker() const { return mask() ? std::optional(Masker::ofThisMachine()) : std::nullopt; }
};

// The tree's text as it was made before it was streamed: whole, then masked, then escaped.
TEST_P(StreamedOutput, TextIsTheWholeTextMaskedAndEscaped) {
  const auto view = tvx::RegistryView::current(tvx::RegistryPlane::Service);
  ASSERT_TRUE(view);
  std::ostringstream whole;
  tvx::writeRegistryText(whole, *view);
  const auto masking = masker();
  const std::string expected = visibleText(masking ? masking->text(whole.str()) : whole.str(), true);
  ASSERT_NE(whole.str().find(kSerial), std::string::npos);
  EXPECT_EQ(expected.find(kSerial) == std::string::npos, mask());
  EXPECT_EQ(shown({ioregReport("")}, false, mask()), expected);
}

// A document of several reports, a streamed one among them, keys out of order and one given
// twice: the text nlohmann::json gives for the same document, masked as the whole would be.
TEST_P(StreamedOutput, JsonIsWhatTheWholeDocumentPrints) {
  const auto view = tvx::RegistryView::current(tvx::RegistryPlane::Service);
  ASSERT_TRUE(view);
  nlohmann::json entries = nlohmann::json::array();
  for (const auto& entry : view->entries()) entries.push_back(ioregEntryJson(entry));
  const nlohmann::json tree = {{"plane", "IOService"}, {"entries", entries}};
  const nlohmann::json small = {{"serial", kSerial}, {"list", {1, "\xff", nlohmann::json::object()}}};
  const std::vector<Report> reports = {
      {"pci",
       [] {
         return madeReport({{"first", true}}, "pci\n");
       }},
      {"ioreg", [] { return ioregReport("").make(); }},
      {"battery", [] { return failedReport("Battery", synthesizeError(TarvexErrorComponentNotAvailable)); }},
      {"ioregNone", [] { return ioregReport("-r -c IONoSuchClass").make(); }},
      {"pci", [small] { return madeReport(small, "pci\n"); }},
      {"ioregRoot", [] { return ioregReport("-r -n Root").make(); }},
      {"empty", [] { return madeReport(nlohmann::json::array(), ""); }},
  };
  nlohmann::json doc = nlohmann::json::object();
  doc["pci"] = small;
  doc["ioreg"] = tree;
  doc["battery"] = {{"error", errorJson(synthesizeError(TarvexErrorComponentNotAvailable))}};
  doc["ioregNone"] = {{"plane", "IOService"}, {"entries", nlohmann::json::array()}};
  doc["ioregRoot"] = tree;
  doc["empty"] = nlohmann::json::array();
  const auto masking = masker();
  if (masking)
    for (auto& [key, value] : doc.items()) value = masking->json(value);
  EXPECT_EQ(shown(reports, true, mask()), jsonText(doc, 2) + '\n');
}

INSTANTIATE_TEST_SUITE_P(MaskedOrNot, StreamedOutput, ::testing::Values(false, true),
                         [](const auto& row) { return row.param ? "masked" : "plain"; });

// However the writer cuts its text, the lines come out as the whole text filtered at once: an
// identity, a C1 control or a line feed split between two writes changes nothing, and an identity
// of two lines is masked in each.
TEST(LineFilter, GivesTheWholeTextsFilterInAnyPieces) {
  Masker masker;
  masker.add("C02STREAM0SN");
  masker.add("W8811\nHX3Y9");
  const std::string text =
      "a C02STREAM0SN b\n\x1b[2J \xc2\x85 C02STR" + std::string("EAM0SN\n\n(W8811\nHX3Y9)\nlast C02STREAM0SN \xc2");
  auto filter = [&masker](std::string line) { return visibleText(masker.text(std::move(line)), true); };
  for (const size_t piece : {size_t{1}, size_t{2}, size_t{5}, size_t{17}, text.size()}) {
    std::ostringstream out;
    LineFilter lines(out, filter);
    std::ostream stream(&lines);
    for (size_t at = 0; at < text.size(); at += piece) stream << text.substr(at, piece);
    lines.finish();
    EXPECT_EQ(out.str(), filter(text)) << "in pieces of " << piece;
    EXPECT_EQ(out.str().find("W8811"), std::string::npos);
  }
}

// An output that takes so many bytes and then fails, as a full disk does.
class FailingAfter : public std::streambuf {
 public:
  explicit FailingAfter(size_t room) : room_(room) {}
  size_t taken = 0;

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof()) || taken == room_) return traits_type::eof();
    ++taken;
    return c;
  }
  std::streamsize xsputn(const char*, std::streamsize n) override {
    const auto fits = std::min<std::streamsize>(n, static_cast<std::streamsize>(room_ - taken));
    taken += static_cast<size_t>(fits);
    return fits;
  }

 private:
  size_t room_;
};

// A write that fails midway through the tree leaves the output failed, which the tool reports as
// "write error" with status 1, whichever form and whichever listing was written.
TEST(StreamedOutputFailure, LeavesTheOutputFailed) {
  tvx::testing::ScopedSource machine(hostileMachine());
  for (const bool json : {false, true})
    for (const std::string arguments : {"", "-r -n Root", "-c IOService"}) {
      FailingAfter disk(300);
      std::ostream out(&disk);
      shown({ioregReport(arguments)}, json, false, &out);
      EXPECT_TRUE(out.fail()) << (json ? "--json " : "") << "ioreg " << arguments;
      EXPECT_EQ(disk.taken, 300u);
    }
}

}  // namespace
}  // namespace tarvex_cli
