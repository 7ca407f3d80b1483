// SPDX-License-Identifier: MIT
// The `ioreg -l` text reader on a dump of real shape: its speed in bytes per second, and the peak
// of the memory it holds while reading, as a multiple of the dump's size ("peak_per_byte").
// The generated dump is made like the real ones: entries down to a dozen levels, each with its
// power-management dictionary, "reg" and "compatible" data and a few strings and numbers; every
// few entries a HID element list (arrays of dictionaries of short keys, the bulk of real dumps),
// an IOReport legend (arrays of arrays), a hex blob of kilobytes, a set, a string over several
// lines; a few entries are printed again below further parents. With the shared samples folder
// present, its real capture is read as well.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <random>
#include <string>

#include "os/snapshot/ioreg_text.h"
#include "os/snapshot/snapshot_source.h"

// Every allocation of the program is counted, with the size the allocator really reserved, so the
// peak is what the reader holds, not what it asked for.
namespace {
size_t liveBytes = 0;
size_t peakBytes = 0;
}  // namespace

void* operator new(size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (!p) throw std::bad_alloc();
  liveBytes += malloc_usable_size(p);
  if (liveBytes > peakBytes) peakBytes = liveBytes;
  return p;
}
void operator delete(void* p) noexcept {
  if (!p) return;
  liveBytes -= malloc_usable_size(p);
  std::free(p);
}
void operator delete(void* p, size_t) noexcept { operator delete(p); }

namespace {

class DumpWriter {
 public:
  std::string make(size_t atLeast) {
    out_ +=
        "+-o Root  <class IORegistryEntry, id 0x100000100, retain 26>\n  | {\n  |   \"IOKitBuildVersion\" = "
        "\"Darwin Kernel Version 0.0\"\n  | }\n  | \n";
    size_t depth = 1;
    for (size_t i = 0; out_.size() < atLeast; ++i) {
      entry("Device" + std::to_string(i), 0x100000200 + i, i, depth);
      // One of a few shared entries (an event system below every keyboard and pointer), printed
      // again in full below each parent, as ioreg does.
      if (i % 25 == 24) entry("Shared", 0x200000000 + (i / 25) % 12, (i / 25) % 12 * 6, depth + 1);
      depth = std::clamp<size_t>(depth + pick(3) - 1, 1, 12);
    }
    return std::move(out_);
  }

 private:
  size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random_); }

  void entry(const std::string& name, uint64_t id, size_t i, size_t depth) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string idText;
    for (uint64_t rest = id; rest; rest >>= 4) idText.insert(idText.begin(), kDigits[rest & 15]);
    const std::string bars = prefix(depth);
    out_ += bars.substr(0, bars.size() - 2) + "+-o " + name + "@" + std::to_string(i % 8) +
            "  <class IOPCIDevice, id 0x" + idText + ", registered, matched, active, busy 0 (12 ms), retain 11>\n";
    const std::string p = bars + "  ";
    out_ += bars + "{\n";
    out_ += p +
            "\"IOPowerManagement\" = {\"DevicePowerState\"=2,\"CurrentPowerState\"=2,\"CapabilityFlags\"=32768,"
            "\"MaxPowerState\"=2,\"DriverPowerState\"=0}\n";
    out_ += p + "\"reg\" = <" + hex(20) + ">\n";
    out_ += p + "\"compatible\" = <\"pci8086,a12f\",\"pciclass,0c0330\",\"XHC1\">\n";
    out_ += p + "\"IOName\" = \"pci8086,a12f\"\n";
    out_ += p + "\"vendor-id\" = <86800000>\n";
    out_ += p + "\"IOPCIExpressLinkStatus\" = " + std::to_string(4096 + i) + "\n";
    out_ += p + "\"IOReportLegendPublic\" = Yes\n";
    if (i % 12 == 0) hidElements(p);
    if (i % 9 == 0) reportLegend(p);
    if (i % 40 == 0) out_ += p + "\"AppleDiagnosticData\" = <" + hex(4096 + pick(8192)) + ">\n";
    if (i % 30 == 0) out_ += p + "\"Owners\" = [\"com.example.driver.One\",\"com.example.family.Two\"]\n";
    if (i % 50 == 0) out_ += p + "\"IO80211HardwareVersion\" = \"vendorid: 0x14e4\ndeviceid: 0x4425\nbus: 0x0\n\"\n";
    out_ += bars + "}\n" + bars + "\n";
  }

  static std::string prefix(size_t depth) {
    std::string s;
    for (size_t d = 0; d < depth; ++d) s += d % 3 == 2 ? "  " : "| ";
    return s + "  ";
  }

  std::string hex(size_t bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string s;
    for (size_t b = 0; b < bytes * 2; ++b) s += kDigits[pick(16)];
    return s;
  }

  void hidElements(const std::string& p) {
    out_ += p + "\"Elements\" = (";
    const size_t count = 20 + pick(40);
    for (size_t e = 0; e < count; ++e) {
      if (e) out_ += ',';
      out_ +=
          "{\"VariableSize\"=0,\"UnitExponent\"=0,\"IsRelative\"=No,\"UsagePage\"=7,\"Max\"=1,\"IsArray\"=No,"
          "\"Type\"=2,\"Size\"=1,\"Min\"=0,\"Flags\"=2,\"ReportID\"=0,\"Usage\"=" +
          std::to_string(224 + e) +
          ",\"ReportCount\"=1,\"Unit\"=0,\"HasNullState\"=No,\"IsNonLinear\"=No,"
          "\"ReportSize\"=1,\"HasPreferredState\"=Yes,\"IsWrapping\"=No,\"ElementCookie\"=" +
          std::to_string(e + 2) + "}";
    }
    out_ += ")\n";
  }

  void reportLegend(const std::string& p) {
    out_ += p + "\"IOReportLegend\" = (";
    for (size_t g = 0; g < 4; ++g) {
      if (g) out_ += ',';
      out_ +=
          "{\"IOReportGroupName\"=\"Chip\",\"IOReportChannels\"=((2329561048098108517,4296278017,\"  Tx "
          "Bytes\"),(2328998098144687205,4296278017,\"  Rx Bytes\")),\"IOReportChannelInfo\"="
          "{\"IOReportChannelUnit\"=648661282852962304}}";
    }
    out_ += ")\n";
  }

  std::mt19937_64 random_{20150904};
  std::string out_;
};

const std::string& generatedDump() {
  static const std::string dump = DumpWriter().make(8u << 20);
  return dump;
}

// The text handed over as a snapshot's file is read: 64 KB at a time.
tvx::Result<tvx::os::snapshot::ParsedTree> parseInPieces(const std::string& text) {
  size_t at = 0;
  return tvx::os::snapshot::parseIoregText([&](std::string& bytes) -> tvx::Result<bool> {
    if (at == text.size()) return false;
    const size_t n = std::min(text.size() - at, size_t{1} << 16);
    bytes.append(text, at, n);
    at += n;
    return true;
  });
}

tvx::Result<tvx::os::snapshot::ParsedTree> parseWhole(const std::string& text) {
  return tvx::os::snapshot::parseIoregText(text);
}

// Reads the text again and again; the trees are freed outside the timing, as what the reader
// costs is the making of the tree.
template <class Parse>
void readText(benchmark::State& state, const std::string& text, Parse parse) {
  auto once = parse(text);
  if (!once.ok()) {
    state.SkipWithError(once.refusal().describe().c_str());
    return;
  }
  once = tvx::Refusal{"freed"};
  const size_t before = liveBytes;
  peakBytes = liveBytes;
  { auto measured = parse(text); }
  state.counters["peak_per_byte"] = static_cast<double>(peakBytes - before) / static_cast<double>(text.size());

  for (auto _ : state) {
    auto tree = parse(text);
    benchmark::DoNotOptimize(tree.ok());
    state.PauseTiming();
    tree = tvx::Refusal{"freed"};
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_ReadGeneratedDump(benchmark::State& state) { readText(state, generatedDump(), parseWhole); }
BENCHMARK(BM_ReadGeneratedDump)->Unit(benchmark::kMillisecond)->MinTime(2.0);
void BM_ReadGeneratedDumpInPieces(benchmark::State& state) { readText(state, generatedDump(), parseInPieces); }
BENCHMARK(BM_ReadGeneratedDumpInPieces)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ReadRealCapture(benchmark::State& state) {
  const std::filesystem::path file =
      std::filesystem::path(TARVEX_SAMPLES_DIR) / "ioreg-l-IOService-x86-laptop-macos13.txt";
  static const auto text = tvx::os::snapshot::readSnapshotFile(file);
  if (!text.ok() || !*text) {
    state.SkipWithError(("no real capture (the shared samples folder is missing): " +
                         (text.ok() ? file.string() : text.refusal().describe()))
                            .c_str());
    return;
  }
  readText(state, **text, parseWhole);
}
BENCHMARK(BM_ReadRealCapture)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
