#!/usr/bin/env bash
# The portable stick, end to end: builds the bundle, then, in a mount namespace where the
# system's Qt libraries and plugins are hidden, puts it on
#   - a FAT32 image mounted through FUSE (fusefat), where names ignore letter case, and
#   - a folder where no file but *.exe may be executed (what a desktop's "showexec" mount
#     of a FAT stick does),
# each beside a Windows program's ArchiwumKW.exe, its archive folder and settings file
# (named in other letter cases), and starts the windowed program and the command-line
# program from there.
# Usage: portable_stick_test.sh SOURCE_DIR BUILD_DIR          (exit 77: skipped, reason given)
set -euo pipefail
src=$(cd "$1" && pwd)
bin=$(cd "$2" && pwd)
here=$src/tests/stick
trap 'echo "FAILED: line $LINENO: $BASH_COMMAND" >&2' ERR
skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAILED: $*" >&2; exit 1; }

if [ "${KW_STICK_INNER-}" != 1 ]; then
  # Outside the namespace: preconditions, the bundle, then the rest inside.
  [ -e /dev/fuse ] || skip "no /dev/fuse on this machine: a FAT image cannot be mounted"
  for tool in fusefat mkfs.vfat fsck.fat unshare python3; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/bootstrap.sh installs it)"
  done
  if [ "$(id -u)" -ne 0 ]; then
    skip "not root: hiding the system's Qt needs bind mounts in a mount namespace"
  fi
  unshare -m true 2>/dev/null || skip "no mount namespaces here (unshare -m is refused)"
  work=$(mktemp -d /tmp/kw_stick_XXXXXX)
  trap 'rm -rf "$work"' EXIT
  "$src/scripts/bundle.sh" --no-build "$bin" "$work/bundle" >/dev/null
  KW_STICK_INNER=1 KW_STICK_WORK=$work unshare -m --propagation private "$0" "$src" "$bin"
  exit 0
fi

work=$KW_STICK_WORK
bundle=$work/bundle
fat="$work/Pamięć KW"  # where a desktop mounts a stick labelled so
cleanup() { if mountpoint -q "$fat"; then umount "$fat" 2>/dev/null || umount -l "$fat"; fi; }
trap cleanup EXIT

# 1. The names: nothing of ours is, or derives (.update, .old), a name of the Windows program.
windows_names=" archiwumkw.exe archiwumkw archiwumkw.update archiwumkw.old config.ini "
for path in "$bundle"/*; do
  name=${path##*/}
  stem=${name%.*}
  for n in "$name" "$stem.update" "$stem.old"; do
    lower=$(printf '%s' "$n" | tr '[:upper:]' '[:lower:]')
    case $windows_names in *" $lower "*) fail "bundle name $name clashes with the Windows program's $n" ;; esac
  done
done

# 2. Hide the system's Qt: every Qt library file becomes empty, the plugin folder empty.
qt_dir=$(dirname "$(readlink -f "$(ldd "$bin/app/ArchiwumKW" | awk '$1 == "libQt6Core.so.6" { print $3 }')")")
: > "$work/empty"
mkdir -p "$work/empty-dir"
for lib in "$qt_dir"/libQt6*.so*; do
  [ -L "$lib" ] || mount --bind "$work/empty" "$lib"
done
for plugins in "$qt_dir/qt6/plugins" /usr/lib/qt6/plugins; do
  if [ -d "$plugins" ]; then mount --bind "$work/empty-dir" "$plugins"; fi
done
[ ! -s "$(readlink -f "$qt_dir/libQt6Core.so.6")" ] || fail "the system's Qt is still there"
if QT_QPA_PLATFORM=offscreen timeout 20 "$bin/app/ArchiwumKW" --self-test >/dev/null 2>&1; then
  fail "the program built here still starts: the system's Qt was not hidden"
fi

# 3. What the Windows program leaves on a stick, named in other letter cases than ours.
descriptor_id='{0B1A6E1C-36D4-4E3A-9F20-7C55A1D2E8B3}'
windows_side() {
  local stick=$1
  printf 'MZ not really a program' > "$stick/ArchiwumKW.exe"
  mkdir -p "$stick/ARCHIWUMKW/Files"
  cp "$src/tests/model/data/windows_descriptor.kwbackup" "$stick/ARCHIWUMKW/$descriptor_id.kwbackup"
  printf '[Ogolne]\r\nLoadFromHDD=1\r\n' > "$stick/Config.INI"
}
fingerprint() { (cd "$1" && md5sum ArchiwumKW.exe "ARCHIWUMKW/$descriptor_id.kwbackup"); }

# 4. The FAT image, through FUSE, filled by install-to-stick.sh (twice: an update in place).
truncate -s 256M "$work/stick.img"
mkfs.vfat -F 32 -n KWSTICK "$work/stick.img" >/dev/null
mkdir -p "$fat"
fusefat -o rw+ "$work/stick.img" "$fat" >"$work/fusefat.log" 2>&1
# The driver may answer before the mount is in place.
for _ in $(seq 100); do mountpoint -q "$fat" && break; sleep 0.1; done
mountpoint -q "$fat" || fail "the FAT image was not mounted: $(cat "$work/fusefat.log")"
windows_side "$fat"
before=$(fingerprint "$fat")
"$src/scripts/install-to-stick.sh" "$fat" "$bundle" >/dev/null
"$src/scripts/install-to-stick.sh" "$fat" "$bundle" >/dev/null
[ "$(fingerprint "$fat")" = "$before" ] || fail "installing changed the Windows program's files"

# 5. The showexec folder, from the tarball; execute bits only on *.exe.
showexec=$work/showexec
mkdir -p "$showexec"
windows_side "$showexec"
tar -C "$showexec" -xzf "$work/ArchiwumKW-Linux.tar.gz"
find "$showexec" -type f ! -iname '*.exe' -exec chmod a-x {} +
[ ! -x "$showexec/ArchiwumKW-Linux/bin/ArchiwumKW" ] || fail "execute bits left in the showexec folder"

# 6. From each stick: the window offscreen, the desktop entry, the command-line program.
home=$work/home
mkdir -p "$home"
clean_env=(env -i "HOME=$home" "PATH=/usr/bin:/bin" "QT_QPA_PLATFORM=offscreen" "LANG=C.UTF-8")
# How many entries of a folder are named so, ignoring letter case.
names_like() { find "$1" -mindepth 1 -maxdepth 1 -iname "$2" | wc -l; }
check_window_output() {
  local what=$1 out=$2
  grep -q '^Program: .*\\ArchiwumKW-Linux\.sh$' "$out" || fail "$what: not run as the launcher: $(cat "$out")"
  grep -q "Kopia przed świętami" "$out" || fail "$what: the Windows program's archive is not listed: $(cat "$out")"
}
# A backup of the demo family tree onto the stick, its verification and, where the command
# line has it, its restore into a new folder, by the command-line program.
cli=$bundle/ArchiwumKW-Linux/bin/archiwumkw-cli
[ -f "$cli" ] || fail "the bundle has no command-line program"
[ -x "$bin/tools/make_demo_genealogy" ] || fail "no demo genealogy generator in $bin/tools"
demo_data_file=$("$bin/tools/make_demo_genealogy" "$work/prefix" --user jan)
cli_round_trip() {
  local stick=$1 what=$2 id restored
  local env=("${clean_env[@]}" "WINEPREFIX=$work/prefix" "USER=jan")
  (cd / && timeout 120 "${env[@]}" sh "$stick/ArchiwumKW-Linux.sh" cli backup \
     --data-file "$demo_data_file" --name "Kopia z Linuksa") >"$work/$what.backup" 2>&1 ||
    fail "$what: cli backup failed: $(cat "$work/$what.backup")"
  id=$(find "$stick/ARCHIWUMKW" -maxdepth 1 -name '{*}.kwbackup' ! -name "$descriptor_id.kwbackup" \
         -printf '%f\n' | sed 's/\.kwbackup$//' | sed -n 1p)
  [ -n "$id" ] || fail "$what: the backup wrote no descriptor into the Windows program's folder"
  [ -f "$stick/ARCHIWUMKW/Files/$id.zip" ] || fail "$what: no archive $id.zip in ARCHIWUMKW/Files"
  unzip -tq "$stick/ARCHIWUMKW/Files/$id.zip" >/dev/null || fail "$what: the archive does not test clean"
  (cd / && timeout 120 "${env[@]}" sh "$stick/ArchiwumKW-Linux.sh" cli verify "$id") \
    >"$work/$what.verify" 2>&1 || fail "$what: cli verify failed: $(cat "$work/$what.verify")"
  (cd / && timeout 60 "${env[@]}" sh "$stick/ArchiwumKW-Linux.sh" cli list) >"$work/$what.list" 2>&1
  grep -q "Kopia z Linuksa" "$work/$what.list" || fail "$what: the backup is not listed: $(cat "$work/$what.list")"
  restored=$work/$what-restored
  mkdir -p "$restored"
  (cd / && timeout 120 "${env[@]}" sh "$stick/ArchiwumKW-Linux.sh" cli restore "$id" \
     --to "$restored" --data-folder Dane --media-folder Multimedia) >"$work/$what.restore" 2>&1 ||
    fail "$what: cli restore failed: $(cat "$work/$what.restore")"
  # Every restored file is byte for byte one of the demo's files, and none is missing.
  local originals
  originals=$(find "$work/prefix/drive_c" -type f -exec md5sum {} + | cut -d' ' -f1 | sort -u)
  local count=0 sum
  while IFS= read -r sum; do
    count=$((count + 1))
    grep -qx "$sum" <<<"$originals" || fail "$what: a restored file differs from every original"
  done < <(find "$restored" -type f ! -name '*.kw' -exec md5sum {} + | cut -d' ' -f1)
  [ "$count" -gt 0 ] || fail "$what: nothing was restored: $(cat "$work/$what.restore")"
  ls "$restored"/Dane/*.kw >/dev/null 2>&1 || fail "$what: the data file was not restored"
}

for stick in "$fat" "$showexec"; do
  what=${stick##*/}
  out=$work/$what.out
  # A terminal: sh with the launcher's full path from another folder, or its bare name.
  if [ "$stick" = "$fat" ]; then
    (cd / && timeout 60 "${clean_env[@]}" sh "$stick/ArchiwumKW-Linux.sh" --self-test)
  else
    (cd "$stick" && timeout 60 "${clean_env[@]}" sh ArchiwumKW-Linux.sh --self-test)
  fi >"$out" 2>"$work/$what.err" || fail "$what: the window did not start: $(cat "$work/$what.err")"
  check_window_output "$what" "$out"
  # A file manager: the desktop entry's command with its own path.
  mapfile -t entry < <(python3 "$here/desktop_exec.py" "$stick/ArchiwumKW-Linux.desktop" --self-test)
  (cd "$home" && timeout 60 "${clean_env[@]}" "${entry[@]}") >"$out" 2>"$work/$what.err" ||
    fail "$what: the desktop entry did not start the program: $(cat "$work/$what.err")"
  check_window_output "$what (desktop entry)" "$out"
  # The settings are the Windows program's file, found whatever its letter case; no second
  # archive folder or settings file appeared beside it.
  grep -q 'GrupowanieKolumna' "$stick/Config.INI" || fail "$what: settings not saved into Config.INI"
  [ "$(names_like "$stick" config.ini)" = 1 ] || fail "$what: a second settings file"
  [ "$(names_like "$stick" archiwumkw)" = 1 ] || fail "$what: a second archive folder"
  [ "$(names_like "$stick/ARCHIWUMKW" files)" = 1 ] || fail "$what: a second files folder"

  (cd / && timeout 60 "${clean_env[@]}" sh "$stick/ArchiwumKW-Linux.sh" cli list) \
    >"$out" 2>"$work/$what.err" || fail "$what: cli list failed: $(cat "$work/$what.err")"
  grep -q "$descriptor_id\|Kopia przed świętami" "$out" ||
    fail "$what: cli list does not show the Windows program's archive: $(cat "$out")"
  # fusefat reports a size of 0 for its file system (statfs): the backup takes that as
  # unknown free space and finds out by copying.
  cli_round_trip "$stick" "$what"
done

# 7. On an X server (when one can be started): the X11 plugin of the bundle; and the entry
# the launcher adds to the user's menu.
if command -v xvfb-run >/dev/null; then
  env -i "HOME=$home" "PATH=/usr/bin:/bin" "LANG=C.UTF-8" timeout 120 \
    xvfb-run -a sh "$showexec/ArchiwumKW-Linux.sh" --self-test >"$work/x11.out" 2>"$work/x11.err" ||
    fail "the window did not start on X11: $(cat "$work/x11.err")"
  check_window_output "X11" "$work/x11.out"
else
  echo "note: xvfb-run is missing (scripts/bootstrap.sh installs it); the X11 run was left out"
fi
# Wayland: no compositor runs here, so the bundle's plugin loads and finds no display.
if [ -f "$showexec/ArchiwumKW-Linux/plugins/platforms/libqwayland-generic.so" ]; then
  mkdir -m 700 "$work/runtime"
  # Qt aborts without a display; the subshell keeps the shell's notice of that quiet.
  (env -i "HOME=$home" "PATH=/usr/bin:/bin" "XDG_RUNTIME_DIR=$work/runtime" \
    "QT_QPA_PLATFORM=wayland" timeout 60 sh "$showexec/ArchiwumKW-Linux.sh" --self-test \
    >/dev/null 2>"$work/wayland.err" || true) 2>/dev/null
  grep -q 'wl_display' "$work/wayland.err" ||
    fail "the bundle's Wayland plugin did not load: $(cat "$work/wayland.err")"
fi
"${clean_env[@]}" sh "$fat/ArchiwumKW-Linux.sh" menu >/dev/null
mapfile -t entry < <(python3 "$here/desktop_exec.py" "$home/.local/share/applications/archiwumkw.desktop" --self-test)
(cd / && timeout 60 "${clean_env[@]}" "${entry[@]}") >"$work/menu.out" 2>&1 ||
  fail "the menu entry did not start the program: $(cat "$work/menu.out")"
check_window_output "menu entry" "$work/menu.out"

# 8. The FAT image is sound after all that (no duplicate or broken entries).
cleanup
fsck.fat -n "$work/stick.img" >"$work/fsck.out" 2>&1 || fail "fsck.fat: $(cat "$work/fsck.out")"
echo "portable stick: FAT image and showexec folder passed"
