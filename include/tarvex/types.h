// SPDX-License-Identifier: MIT
// The enumerations and plain records shared by every area of Tarvex. Each enumeration is a 32-bit
// signed integer; its enumerators join the type name and the value (TarvexEndiannessLittle), so
// they are unscoped with a fixed base.
#pragma once

#include <cstdint>

// Library error codes. No value between 9 and 65533 is a code.
enum TarvexError : int32_t {
  TarvexErrorSuccess = 0,
  TarvexErrorNoMasterPort = 1,
  TarvexErrorComponentNotAvailable = 2,
  TarvexErrorIOKit = 3,
  TarvexErrorPropertyExtraction = 4,
  TarvexErrorSysCtlUnknownKey = 5,
  TarvexErrorSysCtlFailed = 6,
  TarvexErrorWriteLocked = 7,
  TarvexErrorCast = 8,
  TarvexErrorComponentNotWritable = 9,
  TarvexErrorGeneral = 65533,
  TarvexErrorUnknownState = 65534,
};

// 10 has no name and is never produced.
enum TarvexDeviceFamily : int32_t {
  TarvexDeviceFamilyIMac = 0,
  TarvexDeviceFamilyMacMini = 1,
  TarvexDeviceFamilyMacPro = 2,
  TarvexDeviceFamilyMacBook = 3,
  TarvexDeviceFamilyMacBookAir = 4,
  TarvexDeviceFamilyMacBookPro = 5,
  TarvexDeviceFamilyXServe = 6,
  TarvexDeviceFamilyIPhone = 7,
  TarvexDeviceFamilyIPad = 8,
  TarvexDeviceFamilyIPod = 9,
  TarvexDeviceFamilySimulator = 11,
  TarvexDeviceFamilyUnknown = 12,
};

enum TarvexPlatform : int32_t {
  TarvexPlatformIOS = 0,
  TarvexPlatformOSX = 1,
  TarvexPlatformWatchOS = 2,
  TarvexPlatformUnknown = 3,
};

enum TarvexEndianness : int32_t {
  TarvexEndiannessLittle = 0,
  TarvexEndiannessBig = 1,
  TarvexEndiannessUnknown = 2,
};

enum TarvexCPUVendor : int32_t {
  TarvexCPUVendorIntel = 0,
  TarvexCPUVendorAMD = 1,
  TarvexCPUVendorUnknown = 2,
};

enum TarvexCPUArches : int32_t {
  TarvexCPUArchesX86 = 0,
  TarvexCPUArchesX86_64 = 1,
  TarvexCPUArchesPPC = 2,
  TarvexCPUArchesPPC_64 = 3,
  TarvexCPUArchesI860 = 4,
  TarvexCPUArchesARM = 5,
  TarvexCPUArchesARM_64 = 6,
  TarvexCPUArchesUnknown = 7,
};

enum TarvexDeviceColor : int32_t {
  TarvexDeviceColorNone = 0,
  TarvexDeviceColorF5F4F7 = 1,
  TarvexDeviceColor99989B = 2,
  TarvexDeviceColorD4C5B3 = 3,
  TarvexDeviceColorD7D9D8 = 4,
  TarvexDeviceColor46ABE0 = 5,
  TarvexDeviceColorA1E877 = 6,
  TarvexDeviceColorFAF189 = 7,
  TarvexDeviceColorFE767A = 8,
  TarvexDeviceColorUnknown = 9,
};

// Memory amounts in MiB.
struct TarvexRAMStatistics {
  int64_t wired;
  int64_t active;
  int64_t inactive;
  int64_t free;
};

// The two numbers of a model identifier such as MacBookPro11,1.
struct TarvexDeviceVersion {
  uint64_t major;
  uint64_t minor;
};

struct TarvexOSVersion {
  int64_t major;
  int64_t minor;
  int64_t patch;
};
