// SPDX-License-Identifier: MIT
// Named kernel values: the sysctlbyname stand-in with the platform's contract, the provider
// interface a source answers it through, the byte layouts a Mac hands values out in, and the
// in-memory provider of tests and saved dumps. One subject, as every provider must answer the
// same contract with the same widths: a reader tells a 4-byte value from an 8-byte one only by
// the size the kernel reports.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tvx::os {

// ---- The call and its providers -------------------------------------------------------------

// A provider of named kernel values with sysctlbyname's contract: with no buffer, *size is set to
// the value's size in bytes; with a buffer, the value's bytes (at most *size) are copied into it
// and *size is set to the number copied. The result is 0 on success and -1 on failure, with errno
// set (ENOENT for an unknown name).
class KernelValues {
 public:
  virtual ~KernelValues() = default;
  virtual int read(std::string_view name, void* buffer, size_t* size) = 0;
  // The file the name's value was read from (os/figure_sources.h), empty where the provider
  // does not tell.
  virtual std::string_view sourceOf(std::string_view /*name*/) const { return {}; }
};

// Answers a read from a value's bytes as the platform does: a probe (no buffer) reports the size;
// a buffer gets what fits, and one smaller than the value fails with ENOMEM after the partial copy.
int answerKernelValue(std::span<const uint8_t> value, void* buffer, size_t* size);

// Answers a read of a name the machine does not publish: -1 with ENOENT.
int answerUnknownKernelValue();

// The platform call, answered by the active source's provider; a source without one behaves as a
// machine that publishes no names. New values are never written: a non-null newValue fails with
// EPERM.
int sysctlbyname(const char* name, void* oldValue, size_t* oldSize, const void* newValue, size_t newSize);

// ---- Byte layouts ---------------------------------------------------------------------------
// Numbers are 4- or 8-byte integers in this machine's byte order, texts end with their NUL.

// The names a Mac holds as 8-byte integers: sizes in bytes and frequencies in hertz.
[[nodiscard]] bool isQuadKernelValue(std::string_view name);

[[nodiscard]] std::vector<uint8_t> int32Bytes(int32_t value);
[[nodiscard]] std::vector<uint8_t> int64Bytes(int64_t value);
[[nodiscard]] std::vector<uint8_t> textBytes(std::string_view text);
// An integer kernel value: 8 bytes for the quad names and for a value beyond 32 bits, else 4
// (a value that fits only as unsigned keeps its 32-bit pattern, as the kernel's unsigned ints do).
[[nodiscard]] std::vector<uint8_t> integerBytes(std::string_view name, int64_t value);

// ---- The in-memory provider -----------------------------------------------------------------

// The values of a test, or of a saved dump of a Mac. Each name can also be made to fail, in the
// size probe or in the read, with a chosen result and errno, so that every error path of the
// readers above can be walked. Filled before it is installed and only read afterwards, so
// concurrent reads need no lock.
class KernelValueTable : public KernelValues {
 public:
  // Numbers are stored in this machine's byte order, as the kernel hands them out.
  void setInt32(std::string name, int32_t value);
  void setInt64(std::string name, int64_t value);
  // Stored with its terminating NUL, as the kernel hands texts out.
  void setText(std::string name, std::string_view text);
  void setBytes(std::string name, std::vector<uint8_t> bytes);

  // Every call for the name, the probe included, answers `result` with errno `err`; the size is
  // left at what the caller passed.
  void failProbe(std::string name, int result = -1, int err = ENOENT);
  // The probe reports the size of the name's value (8 bytes when none was set); the read with a
  // buffer then answers `result` with errno `err` and copies nothing.
  void failRead(std::string name, int result = -1, int err = EIO);

  bool contains(std::string_view name) const { return entries_.find(name) != entries_.end(); }
  // The listing the values were read from ("sysctl.txt") and what it shows of a name the table
  // lacks, for the diagnostic line of such a name.
  void setListing(std::string listing, std::string lacking = "no line for it") {
    listing_ = std::move(listing);
    lacking_ = std::move(lacking);
  }
  // The names that hold a value, in order.
  std::vector<std::string_view> names() const;

  // Where a value came from, for a table filled from several places (a snapshot answers what its
  // listing lacks from its registry): "the platform expert's \"model\"". A trace of the reads
  // can say it; absent for a value that came as it was given.
  void setOrigin(std::string name, std::string origin);
  std::optional<std::string_view> origin(std::string_view name) const;

  // The source of every value, unless one was named for the value itself.
  void setSource(std::string source) { source_ = std::move(source); }
  void setSourceOf(std::string name, std::string source) {
    sources_.insert_or_assign(std::move(name), std::move(source));
  }

  int read(std::string_view name, void* buffer, size_t* size) override;
  std::string_view sourceOf(std::string_view name) const override;

 private:
  struct Failure {
    int result;
    int err;
  };
  struct Entry {
    std::optional<std::vector<uint8_t>> bytes;
    std::optional<Failure> probeFailure;
    std::optional<Failure> readFailure;
  };

  std::map<std::string, Entry, std::less<>> entries_;
  std::string source_;
  std::map<std::string, std::string, std::less<>> sources_;
  std::map<std::string, std::string, std::less<>> origins_;
  std::string listing_;
  std::string lacking_;
};

}  // namespace tvx::os
