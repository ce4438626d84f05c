#!/bin/sh
# Archiwum KW for Linux, started from the USB stick it sits on. Needs neither an execute
# bit (FAT and exFAT sticks are mounted so that only *.exe files are executable) nor Qt on
# the computer:
#   sh /media/<user>/<stick>/ArchiwumKW-Linux.sh            the program's window
#   sh /media/<user>/<stick>/ArchiwumKW-Linux.sh cli ...    the command-line program
#   sh /media/<user>/<stick>/ArchiwumKW-Linux.sh menu       adds it to this user's menu
# The programs run through the system's dynamic loader with the libraries bundled in
# ArchiwumKW-Linux/; this file stands for the program, so its folders (ArchiwumKW\ and
# config.ini) are the ones beside it, shared with the Windows program's ArchiwumKW.exe.
case $0 in
  */*) here=${0%/*} ;;
  *) here=. ;;
esac
here=$(cd "$here" && pwd -P) || exit 1
self=$here/${0##*/}
loader=@LOADER@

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
if [ ! -f "$loader" ]; then
  echo "Archiwum KW: ten komputer nie może uruchomić programu (brak $loader;" \
       "program jest przeznaczony dla systemu @ARCH@)." >&2
  exit 1
fi

# The bundle carries no C library: the computer's must be as new as the one it was built on.
need=@GLIBC@
have=$(getconf GNU_LIBC_VERSION 2>/dev/null | sed -n 's/^glibc \([0-9]*\.[0-9]*\).*/\1/p')
if [ -n "$have" ] && { [ "${have%.*}" -lt "${need%.*}" ] ||
     { [ "${have%.*}" -eq "${need%.*}" ] && [ "${have#*.}" -lt "${need#*.}" ]; }; }; then
  echo "Archiwum KW: ten system jest za stary dla programu (biblioteka C glibc $have;" \
       "potrzebna $need lub nowsza)." >&2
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

ARCHIWUMKW_LAUNCHER=$self
QT_PLUGIN_PATH=$bundle/plugins
export ARCHIWUMKW_LAUNCHER QT_PLUGIN_PATH
# --library-path reaches this process only, not the programs it starts (a web browser).
exec "$loader" --library-path "$bundle/lib" "$bundle/bin/$program" "$@"
