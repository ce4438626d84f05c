#!/bin/sh
# Archiwum KW for Linux, started from the USB stick it sits on. Needs neither an execute
# bit (FAT and exFAT sticks are mounted so that only *.exe files are executable) nor Qt on
# the computer:
#   sh /media/<user>/<stick>/ArchiwumKW-Linux.sh            the program's window
#   sh /media/<user>/<stick>/ArchiwumKW-Linux.sh cli ...    the command-line program
#   sh /media/<user>/<stick>/ArchiwumKW-Linux.sh menu       adds it to this user's menu
# The programs run through the dynamic loader bundled in ArchiwumKW-Linux/, with the C
# library and every other library bundled there, so the computer's own C library may be
# older than the one the bundle was made with. This file stands for the program, so its
# folders (ArchiwumKW\ and config.ini) are the ones beside it, shared with the Windows
# program's ArchiwumKW.exe.
case $0 in
  */*) here=${0%/*} ;;
  *) here=. ;;
esac
here=$(cd "$here" && pwd -P) || exit 1
self=$here/${0##*/}

# --- The program's own update (docs/UPDATES.md, "The stick"): the program folder is
# ArchiwumKW-Linux or ArchiwumKW-Linux.2, the one ArchiwumKW-Linux.current names (none: the
# first). An update unpacks into the other one, tries it, marks the trial in
# ArchiwumKW-Linux.trial and switches by replacing the .current file; folders are never
# renamed. A folder is used only when it holds the program.
current=ArchiwumKW-Linux
if [ -f "$here/ArchiwumKW-Linux.current" ] &&
   [ "$(sed -n 1p "$here/ArchiwumKW-Linux.current")" = ArchiwumKW-Linux.2 ]; then
  current=ArchiwumKW-Linux.2
fi
if [ "$current" = ArchiwumKW-Linux ]; then other=ArchiwumKW-Linux.2; else other=ArchiwumKW-Linux; fi
if [ ! -f "$here/$current/bin/ArchiwumKW" ] && [ -f "$here/$other/bin/ArchiwumKW" ]; then
  current=$other
  if [ "$current" = ArchiwumKW-Linux ]; then other=ArchiwumKW-Linux.2; else other=ArchiwumKW-Linux; fi
fi
bundle=$here/$current
trial=$here/ArchiwumKW-Linux.trial
case ${1-} in
  cli | menu | --self-test) ;;
  *)
    # A start of the window while the current folder is on trial and the previous one is
    # still there: the first is counted, a later one means it did not come up.
    if [ -f "$trial" ] && [ "$(sed -n 's/^folder=//p' "$trial")" = "$current" ] &&
       [ -f "$here/$other/bin/ArchiwumKW" ]; then
      case $(sed -n 's/^uruchomienia=//p' "$trial") in
        0)
          sed 's/^uruchomienia=0$/uruchomienia=1/' "$trial" > "$trial.tmp" &&
            mv -f "$trial.tmp" "$trial"
          ;;
        przywrocona) ;;
        *)
          if printf '%s\n' "$other" > "$here/ArchiwumKW-Linux.current.tmp" &&
             mv -f "$here/ArchiwumKW-Linux.current.tmp" "$here/ArchiwumKW-Linux.current"; then
            sed 's/^uruchomienia=.*/uruchomienia=przywrocona/' "$trial" > "$trial.tmp" &&
              mv -f "$trial.tmp" "$trial"
            bundle=$here/$other
            echo "Archiwum KW: nowa wersja programu nie uruchomiła się poprawnie, więc" \
                 "przywrócona została poprzednia wersja." >&2
          fi
          ;;
      esac
    fi
    ;;
esac
# --- end of the update's part.

if [ ! -f "$bundle/bin/ArchiwumKW" ]; then
  echo "Archiwum KW: brak folderu programu $bundle" >&2
  exit 1
fi
if [ "$(uname -m)" != @MACHINE@ ]; then
  echo "Archiwum KW: ten komputer nie może uruchomić programu (program jest przeznaczony" \
       "dla systemu @ARCH@)." >&2
  exit 1
fi

case $bundle in
  *:*)
    # The loader's library path and Qt's plugin path are lists separated by colons.
    echo "Archiwum KW: nie można uruchomić programu z folderu, którego ścieżka zawiera" \
         "dwukropek: $bundle" >&2
    exit 1
    ;;
esac

program=ArchiwumKW
case ${1-} in
  cli)
    shift
    program=archiwumkw-cli
    ;;
  menu)
    # A menu entry with this mount's paths (the stick may be mounted elsewhere next time).
    apps=${XDG_DATA_HOME:-$HOME/.local/share}/applications
    mkdir -p "$apps" || exit 1
    sed -e "s|^Exec=.*|Exec=sh \"$self\"|" -e "s|^Icon=.*|Icon=$bundle/archiwumkw.svg|" \
      "$bundle/archiwumkw.desktop" > "$apps/archiwumkw.desktop" || exit 1
    echo "Dodano Archiwum KW do menu: $apps/archiwumkw.desktop"
    exit 0
    ;;
esac

if [ ! -f "$bundle/bin/$program" ]; then
  echo "Archiwum KW: w tej kopii nie ma programu $program" >&2
  exit 1
fi

# --- The bundled loader --------------------------------------------------------------------
# It must be executable, which a file on a stick often is not (FAT sticks are mounted so that
# only *.exe files are, some sticks not at all): then a copy of it runs from the user's cache
# or runtime folder, named by its checksum so bundles of other versions keep theirs, and
# replaced when it is not the bundle's; else from a new private folder in /tmp, which other
# users share.
loader=$bundle/lib/@LOADER@
if [ ! -x "$loader" ]; then
  sum=$(cksum < "$loader" | cut -d' ' -f1) || exit 1
  found=
  cache=${XDG_CACHE_HOME:-${HOME:+$HOME/.cache}}
  for dir in ${cache:+"$cache/archiwumkw"} ${XDG_RUNTIME_DIR:+"$XDG_RUNTIME_DIR/archiwumkw"}; do
    copy=$dir/loader-$sum/@LOADER@
    if ! cmp -s "$loader" "$copy" 2>/dev/null; then
      mkdir -p "${copy%/*}" 2>/dev/null && cp "$loader" "$copy.$$" 2>/dev/null &&
        chmod 755 "$copy.$$" && mv -f "$copy.$$" "$copy" || { rm -f "$copy.$$"; continue; }
    fi
    # A folder on a noexec mount takes the copy but cannot run it.
    if "$copy" --version >/dev/null 2>&1; then
      found=$copy
      break
    fi
  done
  if [ -z "$found" ] && tmp=$(mktemp -d "${TMPDIR:-/tmp}/archiwumkw.XXXXXX" 2>/dev/null); then
    if cp "$loader" "$tmp/@LOADER@" && chmod 755 "$tmp/@LOADER@" &&
       "$tmp/@LOADER@" --version >/dev/null 2>&1; then
      found=$tmp/@LOADER@
    else
      rm -rf "$tmp"
    fi
  fi
  if [ -z "$found" ]; then
    echo "Archiwum KW: nie można uruchomić programu: ani ten dysk, ani folder domowy," \
         "ani /tmp nie pozwalają uruchamiać programów." >&2
    exit 1
  fi
  loader=$found
fi
# --- end of the bundled loader -----------------------------------------------------------

ARCHIWUMKW_LAUNCHER=$self
QT_PLUGIN_PATH=$bundle/plugins
export ARCHIWUMKW_LAUNCHER QT_PLUGIN_PATH
# --library-path reaches this process only, not the programs it starts (a web browser), which
# use the computer's own libraries.
exec "$loader" --library-path "$bundle/lib" "$bundle/bin/$program" "$@"
