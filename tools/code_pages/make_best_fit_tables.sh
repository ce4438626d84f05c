#!/usr/bin/env bash
# Derives the best-fit code page tables from Windows' own conversion: builds
# wide_to_multibyte.exe with mingw-w64, runs it under Wine in a throw-away prefix and writes
# platform/code_page_best_fit.inc and tests/platform/data/wide_to_multibyte.txt.
# Needs Debian's wine (wine64) and gcc-mingw-w64-x86-64; the build and the tests do not.
set -euo pipefail
cd "$(dirname "$0")/../.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
x86_64-w64-mingw32-gcc -O2 -o "$work/wide_to_multibyte.exe" tools/code_pages/wide_to_multibyte.c
WINEPREFIX="$work/prefix" WINEDEBUG=-all wine "$work/wide_to_multibyte.exe" 2>/dev/null |
  tr -d '\r' > "$work/listing.txt"
python3 tools/code_pages/make_tables.py "$work/listing.txt" .
echo "written: platform/code_page_best_fit.inc tests/platform/data/wide_to_multibyte.txt"
