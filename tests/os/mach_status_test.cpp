// SPDX-License-Identifier: MIT
// The Mach status texts: a constant text for every status, known or not.
#include "os/mach_status.h"

#include <gtest/gtest.h>
#include <tarvex/common.h>

#include <cstdint>
#include <string>

#include "support/row_name.h"

namespace {

using tvx::testing::PrintTo;

struct StatusRow {
  const char* name;
  uint32_t status;
  const char* text;
};

// Kernel, IPC and device-registry statuses each have their own text; anything else the fixed one.
const StatusRow kStatusRows[] = {
    {"KernSuccess", 0, "(os/kern) successful"},
    {"KernFailure", 5, "(os/kern) failure"},
    {"KernLastKnown", 52, "(os/kern) insufficient buffer size"},
    {"SendInvalidDest", 0x10000003, "(ipc/send) invalid destination port"},
    {"IOReturnError", 0xE00002BC, "(iokit/common) general error"},
    {"IOReturnNoDevice", 0xE00002C0, "(iokit/common) no such device"},
    {"IOReturnNotFound", 0xE00002F0, "(iokit/common) data was not found"},
    {"KernJustPastTheKnown", 53, "(unknown) unknown error code"},
    {"IOReturnGap", 0xE00002CB, "(unknown) unknown error code"},
    {"MinusOne", 0xFFFFFFFF, "(unknown) unknown error code"},
    {"AboveEveryKnown", 0xFFFFFFF0, "(unknown) unknown error code"},
};

class MachErrorString : public ::testing::TestWithParam<StatusRow> {};

TEST_P(MachErrorString, AnswersTheStatusText) {
  const int32_t status = static_cast<int32_t>(GetParam().status);
  EXPECT_STREQ(tvx::os::mach_error_string(status), GetParam().text);
  EXPECT_EQ(TVX_Common::iokitErrorToString(status), std::string(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(Statuses, MachErrorString, ::testing::ValuesIn(kStatusRows), tvx::testing::RowName());

}  // namespace
