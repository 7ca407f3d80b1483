// SPDX-License-Identifier: MIT
// Where the figures a program reads came from. A snapshot is filled from several files of the
// Mac it describes: registry dumps, which are the machine's own values, the sysctl listing, and
// System Information's report, whose values are display texts read back into numbers. Each
// provider knows which file gave each of its values; while a FigureSourceLog lives on a thread,
// the stand-ins note there the source of every value they hand out on that thread, so that a
// reader can tell measured figures from displayed ones. Where no log is kept nothing is noted,
// and a source that does not name its files (the live machine, a test's builder) notes nothing;
// the diagnostic lines say the same, figure by figure.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tvx::os {

// The names the snapshot's providers give their values.
inline constexpr std::string_view kRegistrySource = "registry";
inline constexpr std::string_view kSysctlSource = "sysctl.txt";
inline constexpr std::string_view kVmStatSource = "vm_stat.txt";
inline constexpr std::string_view kSystemProfilerSource = "system_profiler";

struct FigureSource {
  std::string figure;  // a kernel value's name, or a registry entry's class
  std::string source;  // one of the names above
  friend bool operator==(const FigureSource&, const FigureSource&) = default;
};

// Collects what the stand-ins note on this thread while it lives; logs nest, each one seeing what
// is noted while it is the innermost.
class FigureSourceLog {
 public:
  FigureSourceLog();
  ~FigureSourceLog();
  FigureSourceLog(const FigureSourceLog&) = delete;
  FigureSourceLog& operator=(const FigureSourceLog&) = delete;

  // Each figure with its source once, in the order first noted.
  const std::vector<FigureSource>& noted() const { return noted_; }

 private:
  friend void noteFigureSource(std::string_view kind, std::string_view figure, std::string_view source);
  FigureSourceLog* outer_;
  std::vector<FigureSource> noted_;
};

// Called by the stand-ins as they answer; does nothing without a source. `kind` says what the
// figure is ("kernel value", "registry entry of class"). While diagnostic lines are asked for
// (os/diagnostics.h, tarvex --debug), each figure's source is also said once in the process:
// "kernel value hw.memsize: from system_profiler (a displayed figure read back)".
void noteFigureSource(std::string_view kind, std::string_view figure, std::string_view source);

}  // namespace tvx::os
