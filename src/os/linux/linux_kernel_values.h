// Named kernel values of the live Linux machine, read from procfs, sysfs and sysconf below a
// root folder on every call. A name the machine cannot answer behaves as an unknown name.
#pragma once

#include <filesystem>

#include "os/kernel_values.h"
#include "os/linux/file_tree.h"

namespace tvx::os::linux_source {

class LinuxKernelValues : public KernelValues {
 public:
  explicit LinuxKernelValues(std::filesystem::path root) : tree_(std::move(root)) {}
  int read(std::string_view name, void* buffer, size_t* size) override;

 private:
  FileTree tree_;
};

}  // namespace tvx::os::linux_source
