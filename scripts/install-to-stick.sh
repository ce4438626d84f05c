#!/usr/bin/env bash
# Copies the portable bundle to the root of a USB stick (or any folder standing for one),
# beside the Windows program's ArchiwumKW.exe. The archives (ArchiwumKW/), config.ini and
# everything else already there stay untouched. Each file of ours is written under a
# temporary name and then renamed into place, so a full or pulled stick never keeps half a
# file; files of an earlier bundle that this one no longer has are removed.
# Usage: scripts/install-to-stick.sh STICK [bundle folder]
#   the bundle folder defaults to build/default/stick-bundle (made by scripts/bundle.sh).
set -euo pipefail
stick=${1:?usage: install-to-stick.sh STICK [bundle folder]}
bundle=${2:-$(dirname "$0")/../build/default/stick-bundle}
if [ ! -d "$stick" ]; then
  echo "install-to-stick.sh: no folder $stick" >&2
  exit 1
fi
if [ ! -f "$bundle/ArchiwumKW-Linux.sh" ] || [ ! -d "$bundle/ArchiwumKW-Linux" ]; then
  echo "install-to-stick.sh: no bundle in $bundle (run scripts/bundle.sh first)" >&2
  exit 1
fi
stick=$(cd "$stick" && pwd -P)
bundle=$(cd "$bundle" && pwd -P)
app=ArchiwumKW-Linux

partial=
trap 'if [ -n "$partial" ]; then rm -f "$partial"; fi' EXIT
# FAT and exFAT keep no owners or permissions (some drivers refuse to be asked), and some
# lose a renamed folder's contents: only files are copied and renamed.
install_file() {  # source, target
  partial=$2.new
  cat "$1" > "$partial"
  mv -f "$partial" "$2"
  partial=
}

(cd "$bundle" && find "$app" -type d) | while IFS= read -r d; do mkdir -p "$stick/$d"; done
(cd "$bundle" && find "$app" -type f) | while IFS= read -r f; do
  install_file "$bundle/$f" "$stick/$f"
done
# What an earlier bundle had and this one has not.
(cd "$stick" && find "$app" -type f) | while IFS= read -r f; do
  [ -f "$bundle/$f" ] || rm -f "$stick/$f"
done
# The program updates itself into a second folder and names the one in use in a file
# (docs/UPDATES.md): the copy made here is the one in use from now on.
rm -f "$stick/$app.current"
rm -rf "$stick/$app.2" "$stick/$app.trial" "$stick/$app.update"
install_file "$bundle/ArchiwumKW-pomoc.html" "$stick/ArchiwumKW-pomoc.html"
# The desktop entry's icon needs an absolute path: this mount's.
sed "s|^Icon=.*|Icon=$stick/$app/archiwumkw.svg|" "$bundle/ArchiwumKW-Linux.desktop" \
  > "$stick/ArchiwumKW-Linux.desktop.new"
mv -f "$stick/ArchiwumKW-Linux.desktop.new" "$stick/ArchiwumKW-Linux.desktop"
# The launcher last: the stick starts the program only once everything is there.
install_file "$bundle/ArchiwumKW-Linux.sh" "$stick/ArchiwumKW-Linux.sh"
sync -f "$stick/ArchiwumKW-Linux.sh" 2>/dev/null || sync
echo "Archiwum KW for Linux is on $stick: start it with  sh \"$stick/ArchiwumKW-Linux.sh\""
