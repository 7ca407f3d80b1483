// The in-memory kernel values and their injected failures.
#include "os/kernel_value_table.h"

#include "os/kernel_value_encoding.h"

namespace tvx::os {

namespace {

// The probe size of a name set to fail in the read without a value of its own.
constexpr size_t kDefaultFailingReadSize = 8;

}  // namespace

void KernelValueTable::setInt32(std::string name, int32_t value) { setBytes(std::move(name), int32Bytes(value)); }

void KernelValueTable::setInt64(std::string name, int64_t value) { setBytes(std::move(name), int64Bytes(value)); }

void KernelValueTable::setText(std::string name, std::string_view text) {
  setBytes(std::move(name), textBytes(text));
}

void KernelValueTable::setBytes(std::string name, std::vector<uint8_t> bytes) {
  entries_[std::move(name)].bytes = std::move(bytes);
}

void KernelValueTable::failProbe(std::string name, int result, int err) {
  entries_[std::move(name)].probeFailure = Failure{result, err};
}

void KernelValueTable::failRead(std::string name, int result, int err) {
  entries_[std::move(name)].readFailure = Failure{result, err};
}

int KernelValueTable::read(std::string_view name, void* buffer, size_t* size) {
  auto it = entries_.find(name);
  if (it == entries_.end()) return answerUnknownKernelValue();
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
