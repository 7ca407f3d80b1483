// Every constant table of the library, defined in this one translation unit so that they are
// built before main in a fixed order: the error texts (short names, explanations, recovery
// texts), then the name tables. After loading they are only read; a lookup never adds an entry.
#include <tarvex/errors.h>
#include <tarvex/names.h>

#include <map>
#include <string>

// The reverse-DNS identifier of the library; every error object it makes carries it.
const std::string TVXErrorDomain = "org.tarvex.Tarvex";
// Extended errors, which hold the operating-system status behind a failure.
const std::string TVXErrorExtendedDomain = TVXErrorDomain + ".extended";

const std::map<TarvexError, const char*> TarvexErrorStrings = {
    {TarvexErrorSuccess, "Success"},
    {TarvexErrorNoMasterPort, "No Master Port"},
    {TarvexErrorComponentNotAvailable, "Component not available"},
    {TarvexErrorIOKit, "IOKit error"},
    {TarvexErrorPropertyExtraction, "Property extraction failed"},
    {TarvexErrorSysCtlUnknownKey, "SysCtl called with unknown key"},
    {TarvexErrorSysCtlFailed, "SysCtl call failed"},
    {TarvexErrorWriteLocked, "Write locked"},
    {TarvexErrorCast, "Cast error"},
    {TarvexErrorComponentNotWritable, "Component not writable"},
    {TarvexErrorGeneral, "General error"},
    {TarvexErrorUnknownState, "Unknown state"},
};

const std::map<TarvexError, const char*> TarvexErrorReasons = {
    {TarvexErrorSuccess, "Nothing bad happened while performing the last operation"},
    {TarvexErrorNoMasterPort,
     "IOKit encountered a problem while creating the MasterPort, see extended error informations for details"},
    {TarvexErrorComponentNotAvailable, "Requested component isn't available on this machine"},
    {TarvexErrorIOKit, "IOKit call failed, see extended error informations for details"},
    {TarvexErrorPropertyExtraction,
     "Couldn't get device properties list from IOService, see extended error informations for details"},
    {TarvexErrorSysCtlUnknownKey, "Requested SysCtl key isn't available on this system"},
    {TarvexErrorSysCtlFailed, "SysCtl call failed, system likely doesn't handle the requested key"},
    {TarvexErrorWriteLocked, "Writing to device is currently forbidden"},
    {TarvexErrorCast, "Cast error, IOKit likely returned meaningless data"},
    {TarvexErrorComponentNotWritable, "IOKit forbids write access to this component"},
    {TarvexErrorGeneral, "General error, something went wrong in the program itself!"},
    {TarvexErrorUnknownState, "Unknown state, something went wrong in the program itself!"},
};

const std::map<TarvexError, const char*> TarvexErrorRecovery = {
    {TarvexErrorSuccess, "Nothing to recover from"},
    {TarvexErrorNoMasterPort, "Recovery depends on the exact IOKit error"},
    {TarvexErrorComponentNotAvailable, "Nothing to do"},
    {TarvexErrorIOKit, "Recovery depends on the exact IOKit error"},
    {TarvexErrorPropertyExtraction,
     "Recovery depends on the exact IOKit error; however, it is most likely due a lack of memory"},
    {TarvexErrorSysCtlUnknownKey, "Nothing to do"},
    {TarvexErrorSysCtlFailed, "Nothing to do"},
    {TarvexErrorWriteLocked, "Elevate yourself"},
    {TarvexErrorCast, "Nothing particular to do, apart from retrying"},
    {TarvexErrorComponentNotWritable, "Nothing to do, privilege escalation won't help"},
    {TarvexErrorGeneral, "Reopen the program, then file a bug report"},
    {TarvexErrorUnknownState, "Reopen the program, then file a bug report"},
};

const std::map<std::optional<std::string>, TarvexDeviceColor, CompareNSString> TarvexDeviceColorHexesReverse = {
    {"f5f4f7", TarvexDeviceColorF5F4F7}, {"99989b", TarvexDeviceColor99989B}, {"d4c5b3", TarvexDeviceColorD4C5B3},
    {"d7d9d8", TarvexDeviceColorD7D9D8}, {"46abe0", TarvexDeviceColor46ABE0}, {"a1e877", TarvexDeviceColorA1E877},
    {"faf189", TarvexDeviceColorFAF189}, {"fe767a", TarvexDeviceColorFE767A}, {"Unknown", TarvexDeviceColorUnknown},
};

// Value 10 of the family has no name.
const std::map<TarvexDeviceFamily, const char*> TarvexDeviceFamilyStrings = {
    {TarvexDeviceFamilyIMac, "iMac"},
    {TarvexDeviceFamilyMacMini, "Mac Mini"},
    {TarvexDeviceFamilyMacPro, "Mac Pro"},
    {TarvexDeviceFamilyMacBook, "MacBook"},
    {TarvexDeviceFamilyMacBookAir, "MacBook Air"},
    {TarvexDeviceFamilyMacBookPro, "MacBook Pro"},
    {TarvexDeviceFamilyXServe, "XServe"},
    {TarvexDeviceFamilyIPhone, "iPhone"},
    {TarvexDeviceFamilyIPad, "iPad"},
    {TarvexDeviceFamilyIPod, "iPod"},
    {TarvexDeviceFamilySimulator, "Simulator"},
    {TarvexDeviceFamilyUnknown, "Unknown"},
};

const std::map<TarvexPlatform, const char*> TarvexPlatformStrings = {
    {TarvexPlatformIOS, "iOS"},
    {TarvexPlatformOSX, "OSX"},
    {TarvexPlatformWatchOS, "watchOS"},
    {TarvexPlatformUnknown, "Unknown"},
};

const std::map<TarvexEndianness, const char*> TarvexEndiannessStrings = {
    {TarvexEndiannessLittle, "Little Endian"},
    {TarvexEndiannessBig, "Big Endian"},
    {TarvexEndiannessUnknown, "Unknown"},
};

const std::map<TarvexCPUVendor, const char*> TarvexCPUVendorStrings = {
    {TarvexCPUVendorIntel, "GenuineIntel"},
    {TarvexCPUVendorAMD, "AuthenticAMD"},
    {TarvexCPUVendorUnknown, "Unknown"},
};

const std::map<TarvexCPUArches, const char*> TarvexCPUArchesStrings = {
    {TarvexCPUArchesX86, "x86"},
    {TarvexCPUArchesX86_64, "x86_64"},
    {TarvexCPUArchesPPC, "PPC"},
    {TarvexCPUArchesPPC_64, "PPC_64"},
    {TarvexCPUArchesI860, "i860"},
    {TarvexCPUArchesARM, "ARM"},
    {TarvexCPUArchesARM_64, "ARM_64"},
    {TarvexCPUArchesUnknown, "Unknown"},
};
