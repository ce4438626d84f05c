#!/usr/bin/env python3
"""Fails when a .cpp file of the tree is compiled by no target of this build.

Sources are listed by name in each folder's CMakeLists.txt; a file added to the tree but
not to a list would otherwise be silently left out. Usage:
  check_sources_listed.py SOURCE_DIR compile_commands.json [PATH_PART ...]
where each PATH_PART names files this build leaves out on purpose (e.g. "fuzz/").
"""
import json
import os
import sys


def main():
    source_dir, commands_path, *unbuilt = sys.argv[1:]
    source_dir = os.path.realpath(source_dir)
    with open(commands_path, encoding="utf-8") as f:
        compiled = {os.path.realpath(entry["file"]) for entry in json.load(f)}
    missing = []
    for root, dirs, files in os.walk(source_dir):
        dirs[:] = [d for d in dirs if not d.startswith(".") and d != "build"]
        for name in files:
            if not name.endswith(".cpp"):
                continue
            path = os.path.realpath(os.path.join(root, name))
            relative = os.path.relpath(path, source_dir)
            if any(part in relative for part in unbuilt):
                continue
            if path not in compiled:
                missing.append(relative)
    for relative in sorted(missing):
        print(f"{relative}: not in any target's source list (add it to its folder's "
              "CMakeLists.txt)")
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
