// SPDX-License-Identifier: MIT
// tarvex: prints what Tarvex finds out about this machine, or about a Mac from its saved dumps.
// Everything but this entry point is the tool's library (tarvex_tool), which its tests link too.
#include "cli.h"

int main(int argc, char** argv) { return tarvex_cli::runTool(argc, argv); }
