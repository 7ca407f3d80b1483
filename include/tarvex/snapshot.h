// SPDX-License-Identifier: MIT
// Which machine the library answers for: the one it runs on (the default), a Mac whose saved
// dumps fill a snapshot folder (made on that Mac with tools/capture-mac), or a Linux machine whose
// procfs and sysfs files were saved into a folder (made on that machine with tools/capture-linux).
// Every query, report and PCI listing after the switch reads the chosen machine, the shared
// facade's reports (tarvex/facade.h) included; reports, records and registry handles taken before
// it stay as they were. Any switch may be called from any thread while others read.
#pragma once

#include <tarvex/export.h>

#include <functional>
#include <string>
#include <vector>

namespace tvx {

// What loading does with a value in a dump that is no value of the dump's format (a publisher's
// redaction such as `<--->`, a line cut at a terminal's width): leave that one property out, or
// refuse the folder.
enum class SnapshotValues { LeaveOutUnreadable, RefuseUnreadable };

// Answers for the Mac of this snapshot folder from now on; a file saved by Apple's registry
// explorer app (FILE.ioreg) in place of the folder answers from its registry alone, and a System
// Information report (.spx, `system_profiler -json` or its text, told by content) from what it
// shows. In a folder such reports answer only what its registry dumps and sysctl.txt lack. On a folder or
// file that cannot be read, or a malformed dump in it, answers false, writes the reason (naming the
// file and line, or object or offset) into `error` when given, and keeps the machine answered for
// until now. Each property left out adds one warning to `warnings`, when given, naming the file,
// line and column. Only the folder's regular files are read, each up to a size (512 MB for a
// registry dump, 64 MB for the others); a FIFO, a device, a larger file or a link that leads out
// of the folder refuses it.
TARVEX_API bool useSnapshot(const std::string& folder, std::string* error = nullptr,
                            std::vector<std::string>* warnings = nullptr,
                            SnapshotValues values = SnapshotValues::LeaveOutUnreadable);

// Where a figure that `read` was handed came from: `figure` names a kernel value
// ("hw.memsize") or the class of a registry entry ("AppleSmartBattery"), `source` the snapshot file
// that gave it: "registry" (a registry dump), "sysctl.txt", "vm_stat.txt" or "system_profiler"
// (System Information's report, whose figures are display texts read back, so rounded).
struct FigureSourceNote {
  std::string figure;
  std::string source;
};

// Runs `read` on this thread and answers the source of every figure the machine's stand-ins gave
// it, each figure and source once, in the order first read. A registry entry that holds values of
// two sources is noted with each. The live machine and a Linux root name no sources: nothing is
// noted for them. Reports kept from before (the shared facade's) are not read again.
TARVEX_API std::vector<FigureSourceNote> traceFigureSources(const std::function<void()>& read);

// Answers for the Linux machine whose proc and sys trees are saved below this folder from now on,
// read as this machine's own would be. A folder that is no readable directory, or holds neither
// a proc nor a sys folder, is refused: answers false, writes the reason into `error` when given,
// and keeps the machine answered for until now.
TARVEX_API bool useLinuxRoot(const std::string& folder, std::string* error = nullptr);

// Answers for the machine the program runs on again.
TARVEX_API void useThisMachine();

}  // namespace tvx
