// A saved snapshot folder of a real Mac as a source.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "os/source.h"

namespace tvx::os {

// Loads the folder: ioreg.plist or ioreg.txt (IOService plane), devicetree.plist or
// devicetree.txt (IODeviceTree plane), sysctl.txt, vm_stat.txt, the user defaults and a pci.ids.
// What the folder lacks behaves as the OS call failing. On a malformed file, answers nullptr and
// sets `error` to a message naming the file and the line or offset; nothing is loaded half-way.
std::shared_ptr<Source> loadSnapshot(const std::filesystem::path& folder, std::string& error);

}  // namespace tvx::os
