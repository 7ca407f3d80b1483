// SPDX-License-Identifier: MIT
// The machine the OS stand-ins answer for. A source bundles the providers behind the stand-ins:
// named kernel values, virtual-memory statistics, the device registry, the user defaults and the
// main bundle's resource folders. It is filled from the live Linux machine (the default), from a
// saved snapshot folder of a real Mac, or by a test. Nothing above src/os/ knows which is active.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace tvx::os {

class KernelValues;
class VMStatistics;
class Registry;
class UserDefaults;

class Source {
 public:
  // A missing provider behaves as the platform call failing.
  std::shared_ptr<KernelValues> kernelValues;
  std::shared_ptr<VMStatistics> vmStatistics;
  std::shared_ptr<UserDefaults> userDefaults;
  // Folders searched, in order, for the main bundle's resources (the pci.ids database).
  std::vector<std::filesystem::path> resourceDirs;

  // The registry is built on first use: reading a whole sysfs tree or a large dump is not work
  // for library load time.
  void setRegistryFactory(std::function<std::shared_ptr<const Registry>()> factory);
  void setRegistry(std::shared_ptr<const Registry> registry);
  std::shared_ptr<const Registry> registry();

 private:
  std::mutex registryMutex_;
  std::function<std::shared_ptr<const Registry>()> registryFactory_;
  std::shared_ptr<const Registry> registry_;
  bool registryBuilt_ = false;
};

// The active source: the live machine below "/" until another one is installed. Another thread
// may install a new one at any time, and the old one ends when its last holder lets go: keep the
// returned pointer for as long as anything read from the source is used (never loop over a
// member of the temporary, as in `for (auto& d : activeSource()->resourceDirs)`).
std::shared_ptr<Source> activeSource();
void setActiveSource(std::shared_ptr<Source> source);
// Counts the installations, so that whoever keeps answers about the machine (the facade's
// reports) can tell that they describe one the library no longer answers for.
uint64_t activeSourceGeneration();

// The live Linux machine, every path read below root. Defined by the Linux source.
std::shared_ptr<Source> makeLiveSource(const std::filesystem::path& root = "/");

}  // namespace tvx::os
