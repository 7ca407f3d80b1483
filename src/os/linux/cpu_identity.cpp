// SPDX-License-Identifier: MIT
// What a processor is, as proc/cpuinfo tells it on each architecture: the vendor and brand texts,
// the clock cpuinfo states, the Mach CPU type a Mac would report for that architecture, and the
// names of ARM cores, which cpuinfo gives as numbers only.
//
// Every architecture writes its own lines: x86 "vendor_id" and "model name"; LoongArch "Model
// Name" and "CPU MHz", capitalised; POWER and sparc a "cpu" line; s390 "vendor_id", one
// "processor N: ... machine = NNNN" line per CPU and one "cacheN" line per cache; RISC-V "uarch"
// (the core's compatible string) and "isa"; ARM "CPU implementer" and "CPU part", the fields of
// its Main ID Register.
#include <array>
#include <cmath>
#include <map>
#include <string>
#include <string_view>

#include "foundation/text_scan.h"
#include "os/linux/linux_kernel_values.h"

namespace tvx::os::linux_source {

namespace {

// Mach's CPU types, as a Mac's hw.cputype holds them (mach/machine.h): CPU_TYPE_X86 also on
// 64-bit Intel Macs, CPU_TYPE_POWERPC also on the 64-bit G5, and CPU_TYPE_ARM64 =
// CPU_TYPE_ARM | CPU_ARCH_ABI64.
constexpr int32_t kMachX86 = 7;
constexpr int32_t kMachPowerPC = 18;
constexpr int32_t kMachARM = 12;
constexpr int32_t kMachARM64 = 0x0100000C;

// The Implementer field of MIDR_EL1 (Arm Architecture Reference Manual for A-profile
// architecture, DDI 0487, D23.2 "MIDR_EL1, Main ID Register": the codes Arm assigns). Apple,
// HiSilicon and Phytium are not in that list; their codes are the ones their cores report, as
// the kernel's arch/arm64/include/asm/cputype.h records them.
struct Implementer {
  uint32_t code;
  std::string_view name;
};

constexpr std::array kImplementers = {
    Implementer{0x41, "ARM"},      Implementer{0x42, "Broadcom"},
    Implementer{0x43, "Cavium"},   Implementer{0x44, "DEC"},
    Implementer{0x46, "Fujitsu"},  Implementer{0x48, "HiSilicon"},
    Implementer{0x49, "Infineon"}, Implementer{0x4D, "Motorola/Freescale"},
    Implementer{0x4E, "NVIDIA"},   Implementer{0x50, "APM"},
    Implementer{0x51, "Qualcomm"}, Implementer{0x56, "Marvell"},
    Implementer{0x61, "Apple"},    Implementer{0x69, "Intel"},
    Implementer{0x70, "Phytium"},  Implementer{0xC0, "Ampere"},
};

// The PartNum field of MIDR_EL1 of each core, from that core's Technical Reference Manual
// ("MIDR_EL1, Main ID Register" / "Main ID Register" in the system registers chapter: Cortex-A53
// r0p4 TRM, DDI 0500, 4.3.1, PartNum 0xD03; Cortex-A15 TRM, DDI 0438, 4.3.1, 0xC0F; Neoverse V2
// TRM, 102375, 0xD4F; and so on for each Arm core below). The other implementers' parts are the
// ones their documentation and the kernel's cputype.h name (HiSilicon TaiShan v110 0xD01,
// Fujitsu A64FX 0x001, Cavium ThunderX2 0x0AF, NVIDIA Carmel 0x004, Ampere-1 0xAC3). Apple's are
// cputype.h's APPLE_CPU_PART_* codes: the M1's efficiency and performance cores (Icestorm 0x022,
// Firestorm 0x023), the M1 Pro's (0x024, 0x025) and M1 Max's (0x028, 0x029), the M2's (Blizzard
// 0x032, Avalanche 0x033), the M2 Pro's (0x034, 0x035) and M2 Max's (0x038, 0x039). A Pro or Max
// has the cores of its generation, so each is named by its core as lscpu names it.
struct Part {
  uint32_t implementer;
  uint32_t part;
  std::string_view name;
};

constexpr std::array kParts = {
    Part{0x41, 0xB02, "ARM11 MPCore"},   Part{0x41, 0xB36, "ARM1136"},
    Part{0x41, 0xB56, "ARM1156"},        Part{0x41, 0xB76, "ARM1176"},
    Part{0x41, 0xC05, "Cortex-A5"},      Part{0x41, 0xC07, "Cortex-A7"},
    Part{0x41, 0xC08, "Cortex-A8"},      Part{0x41, 0xC09, "Cortex-A9"},
    Part{0x41, 0xC0D, "Cortex-A17"},     Part{0x41, 0xC0E, "Cortex-A17"},
    Part{0x41, 0xC0F, "Cortex-A15"},     Part{0x41, 0xC14, "Cortex-R4"},
    Part{0x41, 0xC15, "Cortex-R5"},      Part{0x41, 0xC17, "Cortex-R7"},
    Part{0x41, 0xC18, "Cortex-R8"},      Part{0x41, 0xD01, "Cortex-A32"},
    Part{0x41, 0xD02, "Cortex-A34"},     Part{0x41, 0xD03, "Cortex-A53"},
    Part{0x41, 0xD04, "Cortex-A35"},     Part{0x41, 0xD05, "Cortex-A55"},
    Part{0x41, 0xD06, "Cortex-A65"},     Part{0x41, 0xD07, "Cortex-A57"},
    Part{0x41, 0xD08, "Cortex-A72"},     Part{0x41, 0xD09, "Cortex-A73"},
    Part{0x41, 0xD0A, "Cortex-A75"},     Part{0x41, 0xD0B, "Cortex-A76"},
    Part{0x41, 0xD0C, "Neoverse-N1"},    Part{0x41, 0xD0D, "Cortex-A77"},
    Part{0x41, 0xD0E, "Cortex-A76AE"},   Part{0x41, 0xD13, "Cortex-R52"},
    Part{0x41, 0xD40, "Neoverse-V1"},    Part{0x41, 0xD41, "Cortex-A78"},
    Part{0x41, 0xD42, "Cortex-A78AE"},   Part{0x41, 0xD43, "Cortex-A65AE"},
    Part{0x41, 0xD44, "Cortex-X1"},      Part{0x41, 0xD46, "Cortex-A510"},
    Part{0x41, 0xD47, "Cortex-A710"},    Part{0x41, 0xD48, "Cortex-X2"},
    Part{0x41, 0xD49, "Neoverse-N2"},    Part{0x41, 0xD4A, "Neoverse-E1"},
    Part{0x41, 0xD4B, "Cortex-A78C"},    Part{0x41, 0xD4C, "Cortex-X1C"},
    Part{0x41, 0xD4D, "Cortex-A715"},    Part{0x41, 0xD4E, "Cortex-X3"},
    Part{0x41, 0xD4F, "Neoverse-V2"},    Part{0x41, 0xD80, "Cortex-A520"},
    Part{0x41, 0xD81, "Cortex-A720"},    Part{0x41, 0xD82, "Cortex-X4"},
    Part{0x41, 0xD84, "Neoverse-V3"},    Part{0x41, 0xD85, "Cortex-X925"},
    Part{0x41, 0xD87, "Cortex-A725"},    Part{0x41, 0xD8E, "Neoverse-N3"},
    Part{0x42, 0x00F, "Brahma-B15"},     Part{0x42, 0x100, "Brahma-B53"},
    Part{0x42, 0x516, "ThunderX2"},      Part{0x43, 0x0A1, "ThunderX"},
    Part{0x43, 0x0A2, "ThunderX 81XX"},  Part{0x43, 0x0A3, "ThunderX 83XX"},
    Part{0x43, 0x0AF, "ThunderX2"},      Part{0x46, 0x001, "A64FX"},
    Part{0x48, 0xD01, "TaiShan-v110"},   Part{0x4E, 0x000, "Denver"},
    Part{0x4E, 0x003, "Denver 2"},       Part{0x4E, 0x004, "Carmel"},
    Part{0x50, 0x000, "X-Gene"},         Part{0x51, 0x00F, "Scorpion"},
    Part{0x51, 0x02D, "Scorpion"},       Part{0x51, 0x04D, "Krait"},
    Part{0x51, 0x06F, "Krait"},          Part{0x51, 0x201, "Kryo"},
    Part{0x51, 0x205, "Kryo"},           Part{0x51, 0x211, "Kryo"},
    Part{0x51, 0x800, "Falkor-V1/Kryo"}, Part{0x51, 0x801, "Kryo-V2"},
    Part{0x51, 0x802, "Kryo-3XX-Gold"},  Part{0x51, 0x803, "Kryo-3XX-Silver"},
    Part{0x51, 0x804, "Kryo-4XX-Gold"},  Part{0x51, 0x805, "Kryo-4XX-Silver"},
    Part{0x51, 0xC00, "Falkor"},         Part{0x51, 0xC01, "Saphira"},
    Part{0x61, 0x022, "Icestorm"},       Part{0x61, 0x023, "Firestorm"},
    Part{0x61, 0x024, "Icestorm"},       Part{0x61, 0x025, "Firestorm"},
    Part{0x61, 0x028, "Icestorm"},       Part{0x61, 0x029, "Firestorm"},
    Part{0x61, 0x032, "Blizzard"},       Part{0x61, 0x033, "Avalanche"},
    Part{0x61, 0x034, "Blizzard"},       Part{0x61, 0x035, "Avalanche"},
    Part{0x61, 0x038, "Blizzard"},       Part{0x61, 0x039, "Avalanche"},
    Part{0xC0, 0xAC3, "Ampere-1"},       Part{0xC0, 0xAC4, "Ampere-1a"},
};

// The first value of each field name; cpuinfo repeats the fields for every processor.
using Fields = std::map<std::string_view, std::string_view, std::less<>>;

Fields firstValues(std::string_view text) {
  Fields fields;
  for (const auto& [name, value] : fieldLines(text)) fields.emplace(name, value);
  return fields;
}

std::optional<std::string_view> field(const Fields& fields, std::string_view name) {
  auto it = fields.find(name);
  if (it == fields.end() || it->second.empty()) return std::nullopt;
  return it->second;
}

std::optional<std::string> owned(std::optional<std::string_view> value) {
  if (!value) return std::nullopt;
  return std::string(*value);
}

std::optional<uint32_t> hexField(const Fields& fields, std::string_view name) {
  auto value = field(fields, name);
  return value ? tvx::wholeHexNumber<uint32_t>(*value) : std::nullopt;
}

std::optional<double> positiveMegahertz(std::string_view text) {
  const auto value = tvx::wholeDouble(text);
  if (!value || !(*value > 0) || *value > 1e6) return std::nullopt;
  return value;
}

// The clock cpuinfo states: x86's and ia64's "cpu MHz" (LoongArch's "CPU MHz"); POWER's "clock"
// ("3000.000000MHz"); s390's "cpu MHz static", the nominal one beside the momentary "cpu MHz
// dynamic"; sparc's "Cpu0ClkTck" (hertz, hexadecimal) for the first CPU it lists.
std::optional<double> statedMegahertz(const Fields& fields) {
  for (std::string_view name : {"cpu MHz", "CPU MHz"})
    if (auto value = field(fields, name)) return positiveMegahertz(*value);
  if (auto value = field(fields, "cpu MHz static")) return positiveMegahertz(*value);
  if (auto value = field(fields, "clock"); value && value->ends_with("MHz"))
    return positiveMegahertz(value->substr(0, value->size() - 3));
  for (const auto& [name, value] : fields)
    if (name.starts_with("Cpu") && name.ends_with("ClkTck"))
      if (auto hertz = tvx::wholeHexNumber<uint64_t>(value); hertz && *hertz > 0 && *hertz < uint64_t{1} << 50)
        return static_cast<double>(*hertz) / 1e6;
  return std::nullopt;
}

// An ARM kernel of 32 bits lists the features of the 32-bit instruction sets (Thumb, VFP), which
// a 64-bit one (its "fp asimd ...") never names.
bool isArm32(const Fields& fields) {
  auto features = field(fields, "Features");
  if (!features) return false;
  for (auto feature : tvx::tokens(*features, tvx::kBlanks))
    if (feature == "thumb" || feature == "vfp" || feature == "half") return true;
  return false;
}

bool isPowerPC(const Fields& fields) {
  if (field(fields, "timebase")) return true;
  auto cpu = field(fields, "cpu");
  return cpu && (cpu->starts_with("POWER") || cpu->starts_with("PPC") || cpu->starts_with("PowerPC") ||
                 cpu->starts_with("Cell") || cpu->starts_with("e500") || cpu->starts_with("74"));
}

// The "machine = NNNN" of s390's first "processor N:" line: the machine type number.
std::optional<std::string_view> s390MachineType(const Fields& fields) {
  for (const auto& [name, value] : fields) {
    if (!name.starts_with("processor ")) continue;
    for (auto item : tvx::split(value, ",")) {
      item = tvx::trim(item, tvx::kBlanks);
      if (item.starts_with("machine")) {
        auto number = tvx::trim(
            item.substr(item.find('=') == std::string_view::npos ? item.size() : item.find('=') + 1), tvx::kBlanks);
        if (!number.empty()) return number;
      }
    }
  }
  return std::nullopt;
}

// s390's "cacheN : level=3 type=Unified scope=Shared size=65536K ..." lines, one per cache
// (arch/s390/kernel/cache.c): the unified ones by level.
std::map<int, int64_t> s390UnifiedCaches(const Fields& fields) {
  std::map<int, int64_t> caches;
  for (const auto& [name, value] : fields) {
    if (!name.starts_with("cache") || !tvx::wholeNumber<unsigned>(name.substr(5))) continue;
    std::optional<int> level;
    std::optional<int64_t> bytes;
    bool unified = false;
    for (auto item : tvx::tokens(value, tvx::kBlanks)) {
      const size_t equals = item.find('=');
      if (equals == std::string_view::npos) continue;
      const auto key = item.substr(0, equals), setting = item.substr(equals + 1);
      if (key == "level") level = tvx::wholeNumber<int>(setting);
      if (key == "type") unified = setting == "Unified";
      if (key == "size") bytes = parseCacheSize(setting);
    }
    if (level && bytes && unified) caches.emplace(*level, *bytes);
  }
  return caches;
}

}  // namespace

std::optional<ArmCoreNames> armCoreNames(uint32_t implementer, uint32_t part) {
  ArmCoreNames names;
  for (const auto& known : kImplementers)
    if (known.code == implementer) names.implementer = known.name;
  if (!names.implementer) return std::nullopt;
  for (const auto& known : kParts)
    if (known.implementer == implementer && known.part == part) names.part = known.name;
  return names;
}

CpuInfo parseCpuInfo(std::string_view text) {
  const Fields fields = firstValues(text);
  CpuInfo info;
  info.megahertz = statedMegahertz(fields);

  auto implementer = hexField(fields, "CPU implementer");
  auto part = hexField(fields, "CPU part");
  if (implementer) {
    info.machType = isArm32(fields) ? kMachARM : kMachARM64;
    auto names = part ? armCoreNames(*implementer, *part) : std::nullopt;
    if (names) {
      info.vendor = std::string(*names->implementer);
      if (names->part) info.brand = std::string(*names->part);
    }
    // A 32-bit kernel's "model name" ("ARMv7 Processor rev 4 (v7l)") where the table has no name.
    if (!info.brand) info.brand = owned(field(fields, "model name"));
    return info;
  }

  if (field(fields, "isa") || field(fields, "uarch") || field(fields, "mvendorid")) {
    // RISC-V: the core's compatible string names it best, else the instruction sets it has; the
    // vendor is the JEDEC code of mvendorid, as the kernel writes it.
    info.brand = owned(field(fields, "uarch"));
    if (!info.brand) info.brand = owned(field(fields, "isa"));
    info.vendor = owned(field(fields, "mvendorid"));
    return info;
  }

  auto vendor = field(fields, "vendor_id");
  if (vendor && vendor->starts_with("IBM/S390")) {
    info.vendor = std::string(*vendor);
    info.unifiedCaches = s390UnifiedCaches(fields);
    if (auto machine = s390MachineType(fields)) info.brand = std::string(*vendor) + " " + std::string(*machine);
    return info;
  }

  info.vendor = owned(vendor ? vendor : field(fields, "vendor"));  // ia64 writes "vendor"
  info.brand = owned(field(fields, "model name"));
  // LoongArch capitalises its name; POWER and sparc name the processor in a "cpu" line and no
  // vendor at all.
  if (!info.brand) info.brand = owned(field(fields, "Model Name"));
  if (!info.brand) info.brand = owned(field(fields, "cpu"));
  if (field(fields, "cpuid level") || field(fields, "flags").value_or("").starts_with("fpu"))
    info.machType = kMachX86;
  else if (isPowerPC(fields))
    info.machType = kMachPowerPC;
  return info;
}

bool hasProcessorIdentity(const CpuInfo& info) { return info.brand || info.vendor || info.machType; }

std::optional<int64_t> brandClockHertz(std::string_view brand) {
  brand = tvx::trimEnd(brand, tvx::kBlanks);
  // "... @ 2.27GHz", or an older brand's final word "2.60GHz".
  for (size_t at = brand.rfind("GHz"); at != std::string_view::npos && at > 0; at = brand.rfind("GHz", at - 1)) {
    const size_t after = at + 3;
    if (after != brand.size() && brand[after] != ' ') continue;
    size_t start = at;
    while (start > 0 && (tvx::isDecimalDigit(brand[start - 1]) || brand[start - 1] == '.')) --start;
    if (start == at) continue;
    const std::string_view before = tvx::trimEnd(brand.substr(0, start), tvx::kBlanks);
    const bool marked = before.ends_with("@");
    if (!marked && after != brand.size()) continue;
    if (!marked && start > 0 && brand[start - 1] != ' ') continue;
    const auto gigahertz = tvx::wholeDouble(brand.substr(start, at - start));
    if (!gigahertz || !(*gigahertz > 0) || *gigahertz > 100) continue;
    // Whole megahertz: "2.27GHz" is 2270 MHz, not the 2269.99... its binary double gives.
    return int64_t{std::lround(*gigahertz * 1e3)} * 1000000;
  }
  return std::nullopt;
}

}  // namespace tvx::os::linux_source
