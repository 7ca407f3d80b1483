// An in-memory provider of named kernel values: the values of a test, or of a saved dump of a
// Mac. Each name can also be made to fail, in the size probe or in the read, with a chosen result
// and errno, so that every error path of the readers above can be walked.
//
// Filled before it is installed and only read afterwards, so concurrent reads need no lock.
#pragma once

#include <cerrno>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os/kernel_values.h"

namespace tvx::os {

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

  int read(std::string_view name, void* buffer, size_t* size) override;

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
};

}  // namespace tvx::os
