// SPDX-License-Identifier: MIT
// Which machine the library answers for: the one it runs on (the default), a Mac whose saved
// dumps fill a snapshot folder (made on that Mac with tools/capture-mac), or a Linux machine whose
// procfs and sysfs files were saved into a folder (made on that machine with tools/capture-linux).
// Every query, report and PCI listing after the switch reads the chosen machine, the shared
// facade's reports (tarvex/facade.h) included; reports, records and registry handles taken before
// it stay as they were. Any switch may be called from any thread while others read.
#pragma once

#include <tarvex/export.h>

#include <string>
#include <vector>

namespace tvx {

// What loading does with a value in a dump that is no value of the dump's format (a publisher's
// redaction such as `<--->`, a line cut at a terminal's width): leave that one property out, or
// refuse the folder.
enum class SnapshotValues { LeaveOutUnreadable, RefuseUnreadable };

// Answers for the Mac of this snapshot folder from now on; a file saved by Apple's registry
// explorer app (FILE.ioreg) in place of the folder answers from its registry alone. On a folder or
// file that cannot be read, or a malformed dump in it, answers false, writes the reason (naming the
// file and line, or object or offset) into `error` when given, and keeps the machine answered for
// until now. Each property left out adds one warning to `warnings`, when given, naming the file,
// line and column. Only the folder's regular files are read, each up to a size (512 MB for a
// registry dump, 64 MB for the others); a FIFO, a device, a larger file or a link that leads out
// of the folder refuses it.
TARVEX_API bool useSnapshot(const std::string& folder, std::string* error = nullptr,
                            std::vector<std::string>* warnings = nullptr,
                            SnapshotValues values = SnapshotValues::LeaveOutUnreadable);

// Answers for the Linux machine whose proc and sys trees are saved below this folder from now on,
// read as this machine's own would be. A folder that is no readable directory, or holds neither
// a proc nor a sys folder, is refused: answers false, writes the reason into `error` when given,
// and keeps the machine answered for until now.
TARVEX_API bool useLinuxRoot(const std::string& folder, std::string* error = nullptr);

// Answers for the machine the program runs on again.
TARVEX_API void useThisMachine();

}  // namespace tvx
