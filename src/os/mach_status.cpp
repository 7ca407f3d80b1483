// SPDX-License-Identifier: MIT
// Texts of the Mach kernel statuses (small positive kern_return_t values, the IPC send and
// receive statuses) and of the device-registry statuses (IOReturn, system 0x38, common subsystem).
// The table is constant data sorted by status, so a lookup is a binary search and never allocates.
#include "os/mach_status.h"

#include <algorithm>
#include <array>

namespace tvx::os {

namespace {

struct StatusText {
  uint32_t status;
  const char* text;
};

// The device-registry statuses: err_system(0x38) | err_sub(0) | code.
constexpr uint32_t iokit(uint32_t code) { return 0xE0000000u | code; }

constexpr auto kStatusTexts = std::to_array<StatusText>({
    {0, "(os/kern) successful"},
    {1, "(os/kern) invalid address"},
    {2, "(os/kern) protection failure"},
    {3, "(os/kern) no space available"},
    {4, "(os/kern) invalid argument"},
    {5, "(os/kern) failure"},
    {6, "(os/kern) resource shortage"},
    {7, "(os/kern) not receiver"},
    {8, "(os/kern) no access"},
    {9, "(os/kern) memory failure"},
    {10, "(os/kern) memory error"},
    {11, "(os/kern) already in set"},
    {12, "(os/kern) not in set"},
    {13, "(os/kern) name exists"},
    {14, "(os/kern) aborted"},
    {15, "(os/kern) invalid name"},
    {16, "(os/kern) invalid task"},
    {17, "(os/kern) invalid right"},
    {18, "(os/kern) invalid value"},
    {19, "(os/kern) urefs overflow"},
    {20, "(os/kern) invalid capability"},
    {21, "(os/kern) right exists"},
    {22, "(os/kern) invalid host"},
    {23, "(os/kern) memory present"},
    {24, "(os/kern) memory data moved"},
    {25, "(os/kern) memory restart copy"},
    {26, "(os/kern) invalid processor set"},
    {27, "(os/kern) policy limit"},
    {28, "(os/kern) invalid policy"},
    {29, "(os/kern) invalid object"},
    {30, "(os/kern) already waiting"},
    {31, "(os/kern) default set"},
    {32, "(os/kern) exception protected"},
    {33, "(os/kern) invalid ledger"},
    {34, "(os/kern) invalid memory control"},
    {35, "(os/kern) invalid security"},
    {36, "(os/kern) not depressed"},
    {37, "(os/kern) object terminated"},
    {38, "(os/kern) lock set destroyed"},
    {39, "(os/kern) lock unstable"},
    {40, "(os/kern) lock owned by another"},
    {41, "(os/kern) lock owned by self"},
    {42, "(os/kern) semaphore destroyed"},
    {43, "(os/kern) RPC server terminated"},
    {44, "(os/kern) RPC terminate orphan"},
    {45, "(os/kern) RPC continue orphan"},
    {46, "(os/kern) not supported"},
    {47, "(os/kern) node down"},
    {48, "(os/kern) not waiting"},
    {49, "(os/kern) operation timed out"},
    {50, "(os/kern) code signing error"},
    {51, "(os/kern) policy static"},
    {52, "(os/kern) insufficient buffer size"},
    {0x10000001, "(ipc/send) in progress"},
    {0x10000002, "(ipc/send) invalid data"},
    {0x10000003, "(ipc/send) invalid destination port"},
    {0x10000004, "(ipc/send) timed out"},
    {0x10000007, "(ipc/send) interrupted"},
    {0x10000008, "(ipc/send) message too small"},
    {0x10000009, "(ipc/send) invalid reply port"},
    {0x1000000a, "(ipc/send) invalid port right"},
    {0x1000000b, "(ipc/send) invalid notify port"},
    {0x1000000c, "(ipc/send) invalid memory"},
    {0x1000000d, "(ipc/send) no msg buffer"},
    {0x1000000e, "(ipc/send) msg too large"},
    {0x1000000f, "(ipc/send) invalid msg-type"},
    {0x10000010, "(ipc/send) invalid msg-header"},
    {0x10000011, "(ipc/send) invalid msg-trailer"},
    {0x10004001, "(ipc/rcv) in progress"},
    {0x10004002, "(ipc/rcv) invalid name"},
    {0x10004003, "(ipc/rcv) timed out"},
    {0x10004004, "(ipc/rcv) msg too large"},
    {0x10004005, "(ipc/rcv) interrupted"},
    {0x10004006, "(ipc/rcv) port changed"},
    {0x10004007, "(ipc/rcv) invalid notify port"},
    {0x10004008, "(ipc/rcv) invalid data"},
    {0x10004009, "(ipc/rcv) port died"},
    {0x1000400b, "(ipc/rcv) header error"},
    {0x1000400c, "(ipc/rcv) body error"},
    {iokit(0x001), "(iokit/common) should never be seen"},
    {iokit(0x2bc), "(iokit/common) general error"},
    {iokit(0x2bd), "(iokit/common) memory allocation error"},
    {iokit(0x2be), "(iokit/common) resource shortage"},
    {iokit(0x2bf), "(iokit/common) Mach IPC failure"},
    {iokit(0x2c0), "(iokit/common) no such device"},
    {iokit(0x2c1), "(iokit/common) privilege violation"},
    {iokit(0x2c2), "(iokit/common) invalid argument"},
    {iokit(0x2c3), "(iokit/common) device read locked"},
    {iokit(0x2c4), "(iokit/common) device write locked"},
    {iokit(0x2c5), "(iokit/common) exclusive access and device already open"},
    {iokit(0x2c6), "(iokit/common) sent/received messages had different msg_id"},
    {iokit(0x2c7), "(iokit/common) unsupported function"},
    {iokit(0x2c8), "(iokit/common) misc. VM failure"},
    {iokit(0x2c9), "(iokit/common) internal error"},
    {iokit(0x2ca), "(iokit/common) General I/O error"},
    {iokit(0x2cc), "(iokit/common) can't acquire lock"},
    {iokit(0x2cd), "(iokit/common) device not open"},
    {iokit(0x2ce), "(iokit/common) read not supported"},
    {iokit(0x2cf), "(iokit/common) write not supported"},
    {iokit(0x2d0), "(iokit/common) alignment error"},
    {iokit(0x2d1), "(iokit/common) Media Error"},
    {iokit(0x2d2), "(iokit/common) device(s) still open"},
    {iokit(0x2d3), "(iokit/common) rld failure"},
    {iokit(0x2d4), "(iokit/common) DMA failure"},
    {iokit(0x2d5), "(iokit/common) Device Busy"},
    {iokit(0x2d6), "(iokit/common) I/O Timeout"},
    {iokit(0x2d7), "(iokit/common) device offline"},
    {iokit(0x2d8), "(iokit/common) not ready"},
    {iokit(0x2d9), "(iokit/common) device not attached"},
    {iokit(0x2da), "(iokit/common) no DMA channels left"},
    {iokit(0x2db), "(iokit/common) no space for data"},
    {iokit(0x2dd), "(iokit/common) port already exists"},
    {iokit(0x2de), "(iokit/common) can't wire down physical memory"},
    {iokit(0x2df), "(iokit/common) no interrupt attached"},
    {iokit(0x2e0), "(iokit/common) no DMA frames enqueued"},
    {iokit(0x2e1), "(iokit/common) oversized msg received on interrupt port"},
    {iokit(0x2e2), "(iokit/common) not permitted"},
    {iokit(0x2e3), "(iokit/common) no power to device"},
    {iokit(0x2e4), "(iokit/common) media not present"},
    {iokit(0x2e5), "(iokit/common) media not formatted"},
    {iokit(0x2e6), "(iokit/common) no such mode"},
    {iokit(0x2e7), "(iokit/common) data underrun"},
    {iokit(0x2e8), "(iokit/common) data overrun"},
    {iokit(0x2e9), "(iokit/common) the device is not working properly"},
    {iokit(0x2ea), "(iokit/common) a completion routine is required"},
    {iokit(0x2eb), "(iokit/common) operation aborted"},
    {iokit(0x2ec), "(iokit/common) bus bandwidth would be exceeded"},
    {iokit(0x2ed), "(iokit/common) device not responding"},
    {iokit(0x2ee), "(iokit/common) isochronous I/O request for distant past"},
    {iokit(0x2ef), "(iokit/common) isochronous I/O request for distant future"},
    {iokit(0x2f0), "(iokit/common) data was not found"},
});

static_assert(std::is_sorted(kStatusTexts.begin(), kStatusTexts.end(),
                             [](const StatusText& a, const StatusText& b) { return a.status < b.status; }),
              "the status texts are searched by bisection");

constexpr const char* kUnknownStatusText = "(unknown) unknown error code";

}  // namespace

const char* mach_error_string(int32_t status) {
  const auto key = static_cast<uint32_t>(status);
  const auto* it = std::lower_bound(kStatusTexts.begin(), kStatusTexts.end(), key,
                                    [](const StatusText& entry, uint32_t s) { return entry.status < s; });
  return it != kStatusTexts.end() && it->status == key ? it->text : kUnknownStatusText;
}

}  // namespace tvx::os
