// The interface that carries the default route, from the kernel's routing tables as procfs
// prints them (proc/net/route for IPv4, proc/net/ipv6_route for IPv6).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tvx::os::linux_sysfs {

// The interface of the usable default route with the lowest metric; absent when there is none.
[[nodiscard]] std::optional<std::string> defaultRouteInterfaceIPv4(std::string_view procNetRoute);
[[nodiscard]] std::optional<std::string> defaultRouteInterfaceIPv6(std::string_view procNetIPv6Route);

}  // namespace tvx::os::linux_sysfs
