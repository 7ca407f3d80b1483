// Standard output and its redirection.
#include "os/standard_output.h"

#include <tarvex/standard_output.h>

#include <iostream>
#include <mutex>
#include <string>

namespace tvx::os {

namespace {

struct Output {
  std::mutex mutex;
  std::ostream* stream = nullptr;  // nullptr: standard output
};

Output& output() {
  static Output shared;
  return shared;
}

}  // namespace

void printLine(std::string_view line) {
  std::string whole(line);
  whole += '\n';
  Output& out = output();
  std::lock_guard lock(out.mutex);
  std::ostream& stream = out.stream ? *out.stream : std::cout;
  stream << whole;
  stream.flush();
}

}  // namespace tvx::os

namespace tvx {

void setStandardOutput(std::ostream* stream) {
  os::Output& out = os::output();
  std::lock_guard lock(out.mutex);
  out.stream = stream;
}

}  // namespace tvx
