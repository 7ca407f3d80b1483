#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs the README's tool samples that read fixtures and compares what they print.

A ```text block of the README holds samples: a line "$ tarvex ARGS" (a pipe or a comment may
follow), then what it prints, up to the next "$ " line or the block's end. Such a block must read
only the project's fixtures (every sample names tests/fixtures/), so that it prints the same on
any machine; it is run from the source tree with the tool given and must print exactly what the
README shows. A block opened as ```text live shows this build machine and is not run.

    readme_examples.py TOOL README SOURCE_DIR
"""
import os
import re
import subprocess
import sys


def samples(readme):
    """(line number, command, expected output, live) of each sample, in order."""
    found = []
    block = None  # None outside a block, else whether the block is live
    command = None
    for number, line in enumerate(readme.splitlines(), 1):
        if block is None:
            match = re.match(r"^```text( live)?\s*$", line)
            if match:
                block = bool(match.group(1))
            continue
        if line.startswith("```"):
            if command:
                found.append(command)
            block, command = None, None
            continue
        if line.startswith("$ "):
            if command:
                found.append(command)
            command = (number, line[2:], [], block)
        elif command:
            command[2].append(line)
    return found


def main():
    tool, readme_path, source = sys.argv[1:4]
    with open(readme_path, encoding="utf-8") as f:
        readme = f.read()
    env = dict(os.environ, LANG="C", LC_ALL="C", TZ="UTC0", TARVEX_TEST_NOW="1799020800")
    failed = 0
    compared = 0
    for number, command, expected, live in samples(readme):
        if live:
            continue
        where = f"README.md:{number}: $ {command}"
        if not command.startswith("tarvex ") or "tests/fixtures/" not in command:
            print(f"FAIL {where}: a sample outside a ```text live block must run tarvex on a fixture")
            failed = 1
            continue
        shell = '"$TARVEX_TOOL"' + command[len("tarvex"):]
        run = subprocess.run(["bash", "-c", shell], cwd=source, env=dict(env, TARVEX_TOOL=tool),
                             capture_output=True, text=True, check=False)
        actual = run.stdout.splitlines()
        compared += 1
        if actual != expected:
            print(f"FAIL {where}: prints")
            print("\n".join(actual))
            failed = 1
    if compared == 0:
        print("FAIL: the README shows no sample that reads a fixture")
        failed = 1
    if not failed:
        print(f"README samples: {compared} compared")
    return failed


if __name__ == "__main__":
    sys.exit(main())
