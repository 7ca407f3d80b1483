// SPDX-License-Identifier: MIT
// Everything a host application of Tarvex needs: include this one header.
#pragma once

#include <tarvex/battery_report.h>
#include <tarvex/bounded_file.h>
#include <tarvex/common.h>
#include <tarvex/cpu_report.h>
#include <tarvex/efi.h>
#include <tarvex/efi_layout.h>
#include <tarvex/efi_plist.h>
#include <tarvex/errors.h>
#include <tarvex/facade.h>
#include <tarvex/helper.h>
#include <tarvex/mac_address.h>
#include <tarvex/mac_models.h>
#include <tarvex/names.h>
#include <tarvex/pci.h>
#include <tarvex/platform_report.h>
#include <tarvex/plist.h>
#include <tarvex/process_info.h>
#include <tarvex/ram_report.h>
#include <tarvex/registry_view.h>
#include <tarvex/snapshot.h>
#include <tarvex/standard_output.h>
#include <tarvex/string_additions.h>
#include <tarvex/sysctl.h>
#include <tarvex/types.h>
#include <tarvex/values.h>
#include <tarvex/version.h>
