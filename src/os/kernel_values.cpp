// SPDX-License-Identifier: MIT
// sysctlbyname over the active source's provider, the byte layouts of kernel values, and the
// in-memory provider with its injected failures.
#include "os/kernel_values.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <limits>
#include <string>

#include "os/diagnostics.h"
#include "os/figure_sources.h"
#include "os/source.h"

namespace tvx::os {

// ---- The call -------------------------------------------------------------------------------

int answerKernelValue(std::span<const uint8_t> value, void* buffer, size_t* size) {
  if (!buffer) {
    *size = value.size();
    return 0;
  }
  const size_t copied = std::min(*size, value.size());
  if (copied > 0) std::memcpy(buffer, value.data(), copied);
  *size = copied;
  if (copied < value.size()) {
    errno = ENOMEM;
    return -1;
  }
  return 0;
}

int answerUnknownKernelValue() {
  errno = ENOENT;
  return -1;
}

int sysctlbyname(const char* name, void* oldValue, size_t* oldSize, const void* newValue, size_t newSize) {
  if (newValue || newSize != 0) {
    errno = EPERM;
    return -1;
  }
  if (!name || !oldSize) {
    errno = EINVAL;
    return -1;
  }
  auto provider = activeSource()->kernelValues;
  LookTrail trail;
  const int result = provider ? provider->read(name, oldValue, oldSize) : answerUnknownKernelValue();
  if (result == 0 && oldValue) noteFigureSource("kernel value", name, provider->sourceOf(name));
  // A reader probes, then reads: a name the source does not answer is said at the probe.
  if (result != 0 && (!oldValue || errno != ENOENT) && diagnosing()) {
    const int failure = errno;
    std::string line = std::string("kernel value ") + name + ": " +
                       (!provider           ? "this source has no kernel values"
                        : failure == ENOENT ? "missing"
                                            : std::string("unreadable (") + std::strerror(failure) + ")");
    if (const std::string looks = trail.text(); !looks.empty()) line += "; looked for " + looks;
    diagnose(line);
    errno = failure;
  }
  return result;
}

// ---- Byte layouts ---------------------------------------------------------------------------

namespace {

constexpr std::array<std::string_view, 15> kQuadNames = {
    "hw.busfrequency",     "hw.busfrequency_max", "hw.busfrequency_min", "hw.cachelinesize", "hw.cpufrequency",
    "hw.cpufrequency_max", "hw.cpufrequency_min", "hw.l1dcachesize",     "hw.l1icachesize",  "hw.l2cachesize",
    "hw.l3cachesize",      "hw.memsize",          "hw.memsize_usable",   "hw.pagesize",      "hw.tbfrequency",
};

template <class T>
std::vector<uint8_t> bytesOf(T value) {
  std::vector<uint8_t> bytes(sizeof value);
  std::memcpy(bytes.data(), &value, sizeof value);
  return bytes;
}

}  // namespace

bool isQuadKernelValue(std::string_view name) {
  return std::find(kQuadNames.begin(), kQuadNames.end(), name) != kQuadNames.end();
}

std::vector<uint8_t> int32Bytes(int32_t value) { return bytesOf(value); }
std::vector<uint8_t> int64Bytes(int64_t value) { return bytesOf(value); }

std::vector<uint8_t> textBytes(std::string_view text) {
  std::vector<uint8_t> bytes(text.begin(), text.end());
  bytes.push_back(0);
  return bytes;
}

std::vector<uint8_t> integerBytes(std::string_view name, int64_t value) {
  const bool fits32 = value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<uint32_t>::max();
  if (isQuadKernelValue(name) || !fits32) return int64Bytes(value);
  return int32Bytes(static_cast<int32_t>(static_cast<uint32_t>(value)));
}

// ---- The in-memory provider -----------------------------------------------------------------

namespace {

// The probe size of a name set to fail in the read without a value of its own.
constexpr size_t kDefaultFailingReadSize = 8;

}  // namespace

void KernelValueTable::setInt32(std::string name, int32_t value) { setBytes(std::move(name), int32Bytes(value)); }

void KernelValueTable::setInt64(std::string name, int64_t value) { setBytes(std::move(name), int64Bytes(value)); }

void KernelValueTable::setText(std::string name, std::string_view text) { setBytes(std::move(name), textBytes(text)); }

void KernelValueTable::setBytes(std::string name, std::vector<uint8_t> bytes) {
  entries_[std::move(name)].bytes = std::move(bytes);
}

std::vector<std::string_view> KernelValueTable::names() const {
  std::vector<std::string_view> names;
  for (const auto& [name, entry] : entries_)
    if (entry.bytes) names.push_back(name);
  return names;
}

void KernelValueTable::setOrigin(std::string name, std::string origin) {
  origins_.insert_or_assign(std::move(name), std::move(origin));
}

std::optional<std::string_view> KernelValueTable::origin(std::string_view name) const {
  const auto it = origins_.find(name);
  if (it == origins_.end()) return std::nullopt;
  return it->second;
}

void KernelValueTable::failProbe(std::string name, int result, int err) {
  entries_[std::move(name)].probeFailure = Failure{result, err};
}

void KernelValueTable::failRead(std::string name, int result, int err) {
  entries_[std::move(name)].readFailure = Failure{result, err};
}

std::string_view KernelValueTable::sourceOf(std::string_view name) const {
  const auto named = sources_.find(name);
  return named != sources_.end() ? std::string_view(named->second) : std::string_view(source_);
}

int KernelValueTable::read(std::string_view name, void* buffer, size_t* size) {
  auto it = entries_.find(name);
  if (it == entries_.end()) {
    if (!listing_.empty()) noteLook(listing_, lacking_);
    return answerUnknownKernelValue();
  }
  const Entry& entry = it->second;
  if (entry.probeFailure) {
    errno = entry.probeFailure->err;
    return entry.probeFailure->result;
  }
  if (entry.readFailure) {
    if (!buffer) {
      *size = entry.bytes ? entry.bytes->size() : kDefaultFailingReadSize;
      return 0;
    }
    errno = entry.readFailure->err;
    return entry.readFailure->result;
  }
  if (!entry.bytes) return answerUnknownKernelValue();
  return answerKernelValue(*entry.bytes, buffer, size);
}

}  // namespace tvx::os
