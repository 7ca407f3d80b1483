// The live Linux machine as a device registry, built from procfs and sysfs below a root folder.
#pragma once

#include <filesystem>
#include <memory>

namespace tvx::os {

class Registry;

// The registry a Mac would show for the machine below root: the platform expert and boot ROM from
// the firmware, the PCI tree, network interfaces, framebuffers and batteries. A missing or
// unreadable file leaves its key (or entry) out; nothing here fails.
[[nodiscard]] std::shared_ptr<const Registry> buildLinuxRegistry(const std::filesystem::path& root);

}  // namespace tvx::os
