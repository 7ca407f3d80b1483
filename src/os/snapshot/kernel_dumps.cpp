// SPDX-License-Identifier: MIT
// Reading a snapshot folder's kernel dumps: the `sysctl -a` text, the `vm_stat` text in its plain
// and its periodic form, and the two put into the source's providers, their page sizes reconciled
// and what the listing leaves out answered (kernel_value_answers.h).
#include "os/snapshot/kernel_dumps.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <string>

#include "foundation/text_scan.h"
#include "foundation/utf8.h"
#include "os/figure_sources.h"
#include "os/kernel_values.h"
#include "os/snapshot/kernel_value_answers.h"
#include "os/snapshot/snapshot_source.h"

namespace tvx::os::snapshot {

// ---- sysctl -a ---------------------------------------------------------------------------------

namespace {

bool isNameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
         c == '-' || c == '%' || c == '+';
}

struct Pair {
  std::string_view name;
  std::string_view value;
};

// "name: value", "name:" or "name = value"; a name is dotted and starts with a letter.
std::optional<Pair> splitPair(std::string_view line) {
  size_t end = 0;
  while (end < line.size() && isNameCharacter(line[end])) ++end;
  const std::string_view name = line.substr(0, end);
  if (name.empty() || !(name[0] >= 'a' && name[0] <= 'z') || name.find('.') == std::string_view::npos)
    return std::nullopt;
  std::string_view rest = line.substr(end);
  if (rest.substr(0, 1) == ":") {
    rest.remove_prefix(1);
  } else if (rest.substr(0, 3) == " = ") {
    rest.remove_prefix(3);
  } else {
    return std::nullopt;
  }
  if (rest.substr(0, 1) == " ") rest.remove_prefix(1);
  return Pair{name, tvx::trimEnd(rest, tvx::kBlanks)};
}

// A whole decimal integer, negative or up to 64 unsigned bits (kept as its 64-bit pattern).
std::optional<int64_t> parseInteger(std::string_view text) {
  if (text.starts_with('-')) return tvx::wholeNumber<int64_t>(text);
  const auto value = tvx::wholeNumber<uint64_t>(text);
  if (!value) return std::nullopt;
  return static_cast<int64_t>(*value);
}

// Digits, after an optional minus sign: a number, whether or not it fits.
bool isDecimalInteger(std::string_view text) {
  if (text.starts_with('-')) text.remove_prefix(1);
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

SysctlDump parseSysctlDump(std::string_view text) {
  SysctlDump dump{std::make_shared<KernelValueTable>(), {}};
  forEachLine(text, [&](size_t number, std::string_view line) {
    if (tvx::trimEnd(line, tvx::kBlanks).empty()) return;
    auto pair = splitPair(line);
    if (!pair) {
      dump.skipped.push_back(Refusal::atLine(number, "not a \"name: value\" line"));
      return;
    }
    if (auto integer = parseInteger(pair->value))
      dump.values->setBytes(std::string(pair->name), integerBytes(pair->name, *integer));
    else if (isDecimalInteger(pair->value))
      // Kept as text it would read as a number of no width, 0.
      dump.skipped.push_back(Refusal::atLine(number, "a number beyond 64 bits"));
    else
      dump.values->setText(std::string(pair->name), pair->value);
  });
  return dump;
}

// ---- vm_stat -----------------------------------------------------------------------------------

namespace {

using Counter = natural_t vm_statistics_data_t::*;

struct Label {
  std::string_view text;
  Counter counter;
};

using VM = vm_statistics_data_t;

// The labels of the plain form; the others (compressor, file-backed, swap) have no counter here.
constexpr Label kPlainLabels[] = {
    {"Pages free", &VM::free_count},
    {"Pages active", &VM::active_count},
    {"Pages inactive", &VM::inactive_count},
    {"Pages speculative", &VM::speculative_count},
    {"Pages wired down", &VM::wire_count},
    {"Pages purgeable", &VM::purgeable_count},
    {"\"Translation faults\"", &VM::faults},
    {"Pages copy-on-write", &VM::cow_faults},
    {"Pages zero filled", &VM::zero_fill_count},
    {"Pages reactivated", &VM::reactivations},
    {"Pages purged", &VM::purges},
    {"Pageins", &VM::pageins},
    {"Pageouts", &VM::pageouts},
};

// The column names of the periodic form, old and new spellings.
constexpr Label kColumnNames[] = {
    {"free", &VM::free_count},         {"active", &VM::active_count},
    {"inactive", &VM::inactive_count}, {"specul", &VM::speculative_count},
    {"spec", &VM::speculative_count},  {"wired", &VM::wire_count},
    {"wire", &VM::wire_count},         {"prgable", &VM::purgeable_count},
    {"faults", &VM::faults},           {"copy", &VM::cow_faults},
    {"0fill", &VM::zero_fill_count},   {"reactive", &VM::reactivations},
    {"purged", &VM::purges},           {"pageins", &VM::pageins},
    {"pageout", &VM::pageouts},
};

// Without these four the reading means nothing.
constexpr Counter kRequired[] = {&VM::free_count, &VM::active_count, &VM::inactive_count, &VM::wire_count};

template <size_t N>
std::optional<Counter> counterNamed(const Label (&labels)[N], std::string_view text) {
  for (const Label& label : labels)
    if (label.text == text) return label.counter;
  return std::nullopt;
}

struct Tally {
  vm_statistics_data_t counters{};
  std::vector<Counter> seen;

  void set(Counter counter, natural_t value) {
    counters.*counter = value;
    seen.push_back(counter);
  }
  bool complete() const {
    return std::all_of(std::begin(kRequired), std::end(kRequired),
                       [&](Counter c) { return std::find(seen.begin(), seen.end(), c) != seen.end(); });
  }
  vm_statistics_data_t finished() const {
    vm_statistics_data_t result = counters;
    const uint64_t free = uint64_t{result.free_count} + result.speculative_count;
    result.free_count = static_cast<natural_t>(std::min<uint64_t>(free, std::numeric_limits<natural_t>::max()));
    return result;
  }
};

natural_t saturated(double value) {
  if (!(value >= 0)) return 0;
  if (value >= static_cast<double>(std::numeric_limits<natural_t>::max())) return std::numeric_limits<natural_t>::max();
  return static_cast<natural_t>(value);
}

// A figure of the plain form: digits and a closing period.
std::optional<natural_t> parsePlainFigure(std::string_view text) {
  if (text.empty() || text.back() != '.') return std::nullopt;
  text.remove_suffix(1);
  const auto value = tvx::wholeNumber<uint64_t>(text);
  if (!value) return std::nullopt;
  return saturated(static_cast<double>(*value));
}

// A figure of the periodic form, which shortens wide ones with a binary suffix ("1234K", "1.5M").
std::optional<natural_t> parseColumnFigure(std::string_view text) {
  double scale = 1;
  if (!text.empty() && (text.back() == 'K' || text.back() == 'M' || text.back() == 'G')) {
    scale = text.back() == 'K' ? 1024.0 : text.back() == 'M' ? 1048576.0 : 1073741824.0;
    text.remove_suffix(1);
  }
  const auto value = tvx::wholeDouble(text);
  if (!value || *value < 0) return std::nullopt;
  return saturated(*value * scale);
}

std::optional<uint64_t> headingPageSize(std::string_view line) {
  constexpr std::string_view kHeading = "Mach Virtual Memory Statistics: (page size of ";
  constexpr std::string_view kUnit = " bytes)";
  if (!line.starts_with(kHeading)) return std::nullopt;
  line.remove_prefix(kHeading.size());
  if (!line.ends_with(kUnit)) return std::nullopt;
  line.remove_suffix(kUnit.size());
  const auto size = tvx::wholeNumber<uint64_t>(line);
  if (!size || *size == 0) return std::nullopt;
  return size;
}

}  // namespace

Result<VmStatDump> parseVmStat(std::string_view text) {
  VmStatDump dump;
  Tally tally;
  std::vector<std::optional<Counter>> columns;  // the periodic form's column names, once seen
  bool sampleRead = false;
  std::optional<Refusal> refusal;

  forEachLine(text, [&](size_t number, std::string_view line) {
    if (refusal || sampleRead || tvx::trim(line, tvx::kBlanks).empty()) return;
    if (auto size = headingPageSize(line)) {
      dump.pageSize = size;
      return;
    }
    if (!columns.empty()) {
      // The first sample under the column names; later samples are not read.
      const auto figures = tvx::tokens(line, tvx::kBlanks);
      if (figures.size() != columns.size()) {
        refusal = Refusal::atLine(number, "the sample has " + std::to_string(figures.size()) + " figures for " +
                                              std::to_string(columns.size()) + " columns");
        return;
      }
      for (size_t i = 0; i < figures.size(); ++i) {
        if (!columns[i]) continue;
        auto value = parseColumnFigure(figures[i]);
        if (!value) {
          refusal = Refusal::atLine(number, "\"" + std::string(figures[i]) + "\" is not a page count");
          return;
        }
        tally.set(*columns[i], *value);
      }
      sampleRead = true;
      return;
    }
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) {
      const auto names = tvx::tokens(line, tvx::kBlanks);
      if (std::find(names.begin(), names.end(), "free") != names.end()) {
        for (std::string_view name : names) columns.push_back(counterNamed(kColumnNames, name));
        return;
      }
      dump.skipped.push_back(Refusal::atLine(number, "neither a counter nor a row of column names"));
      return;
    }
    auto counter = counterNamed(kPlainLabels, tvx::trim(line.substr(0, colon), tvx::kBlanks));
    if (!counter) return;  // a figure with no counter of its own
    auto value = parsePlainFigure(tvx::trim(line.substr(colon + 1), tvx::kBlanks));
    if (!value) {
      dump.skipped.push_back(Refusal::atLine(number, "the figure is not a page count followed by a period"));
      return;
    }
    tally.set(*counter, *value);
  });

  if (refusal) return std::move(*refusal);
  if (!tally.complete()) return Refusal{"no free, active, inactive and wired page counts"};
  dump.counters = tally.finished();
  return dump;
}

// ---- The folder's files ------------------------------------------------------------------------

namespace {

constexpr const char* kPageSizeName = "hw.pagesize";

std::optional<int64_t> storedPageSize(KernelValueTable& values) {
  int64_t pageSize = 0;
  size_t size = sizeof pageSize;
  if (values.read(kPageSizeName, &pageSize, &size) != 0 || size != sizeof pageSize || pageSize <= 0)
    return std::nullopt;
  return pageSize;
}

// The library multiplies the counters by "hw.pagesize"; a vm_stat that counted pages of another
// size (a translated process on a Mac with larger pages) is brought to that size.
vm_statistics_data_t inPagesOf(vm_statistics_data_t counters, uint64_t countedSize, uint64_t pageSize) {
  if (countedSize == pageSize) return counters;
  std::array<natural_t, HOST_VM_INFO_COUNT> counter;
  std::memcpy(counter.data(), &counters, sizeof counters);
  for (natural_t& c : counter) c = static_cast<natural_t>(static_cast<uint64_t>(c) * countedSize / pageSize);
  std::memcpy(&counters, counter.data(), sizeof counters);
  return counters;
}

}  // namespace

Result<void> loadKernelDumps(const std::filesystem::path& folder, Source& source, const Registry* registry,
                             const std::function<void(KernelValueTable&)>& complete) {
  const std::filesystem::path sysctlPath = folder / "sysctl.txt";
  const std::filesystem::path vmStatPath = folder / "vm_stat.txt";
  auto sysctlText = readTextIfPresent(sysctlPath);
  if (!sysctlText.ok()) return std::move(sysctlText).refusal();
  auto vmStatText = readTextIfPresent(vmStatPath);
  if (!vmStatText.ok()) return std::move(vmStatText).refusal();

  std::optional<VmStatDump> vmStat;
  if (*vmStatText) {
    auto parse = parseVmStat(**vmStatText);
    if (!parse.ok()) return cannotRead(std::move(parse).refusal().inFile(vmStatPath.string()));
    vmStat = std::move(*parse);
  }

  std::shared_ptr<KernelValueTable> values;
  if (*sysctlText) {
    values = parseSysctlDump(**sysctlText).values;
    values->setSource(std::string(kSysctlSource));
    values->setListing(sysctlPath.string());
    completeListing(*values);
  }
  if (registry) {
    if (!values) values = std::make_shared<KernelValueTable>();
    answerFromRegistry(*values, *registry);
    if (values->names().empty()) values.reset();
  }

  if (vmStat) {
    vm_statistics_data_t counters = vmStat->counters;
    if (vmStat->pageSize) {
      if (!values) values = std::make_shared<KernelValueTable>();
      if (auto pageSize = storedPageSize(*values))
        counters = inPagesOf(counters, *vmStat->pageSize, static_cast<uint64_t>(*pageSize));
      else {
        values->setBytes(kPageSizeName, int64Bytes(static_cast<int64_t>(*vmStat->pageSize)));
        values->setSourceOf(kPageSizeName, std::string(kVmStatSource));
      }
    }
    source.vmStatistics = std::make_shared<VMStatisticsTable>(counters, kVmStatSource);
  }
  if (complete) {
    if (!values) values = std::make_shared<KernelValueTable>();
    complete(*values);
  }
  if (values && !*sysctlText) values->setListing(sysctlPath.string(), "missing");
  if (values) source.kernelValues = std::move(values);
  return {};
}

}  // namespace tvx::os::snapshot
