#!/usr/bin/env bash
# The bundle on the systems people have: in a minimal Debian 11 (the C library of Ubuntu
# 20.04, older than the one the bundle is made with) and a Debian 12, made by debootstrap and
# kept between runs (scripts/debian-root.sh), the bundle, from a folder without execute bits,
#   - starts its window offscreen, on an X server without a window manager (Xvfb) and in a
#     headless Wayland compositor (weston), the last two where they can be started here,
#   - answers --version with its licences folder, and
#   - backs up the demo family tree with the command-line program, lists, verifies and
#     restores it.
# Each system is entered by chroot in a private mount namespace: it is mounted read-only,
# with only /tmp (a tmpfs, holding this run's folder) written.
# Usage: debian_roots_test.sh SOURCE_DIR BUILD_DIR        (exit 77: skipped, reason given)
set -euo pipefail
src=$(cd "$1" && pwd)
bin=$(cd "$2" && pwd)
trap 'echo "FAILED: line $LINENO: $BASH_COMMAND" >&2' ERR
skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAILED: $*" >&2; exit 1; }
releases=(bullseye bookworm)

if [ "${KW_ROOTS_INNER-}" != 1 ]; then
  [ "$(id -u)" -eq 0 ] || skip "not root: chroot and debootstrap need root"
  unshare -m true 2>/dev/null || skip "no mount namespaces here (unshare -m is refused)"
  [ -x "$bin/tools/make_demo_genealogy" ] || fail "no demo genealogy generator in $bin/tools"
  roots=()
  for release in "${releases[@]}"; do
    set +e
    root=$("$src/scripts/debian-root.sh" "$release" 2>"$bin/debian-root-$release.err")
    rc=$?
    set -e
    [ $rc -eq 77 ] && skip "$(cat "$bin/debian-root-$release.err")"
    [ $rc -eq 0 ] || fail "debian-root.sh $release: $(cat "$bin/debian-root-$release.err")"
    roots+=("$root")
  done
  work=$(mktemp -d /tmp/kw_roots_XXXXXX)
  trap 'rm -rf "$work"' EXIT
  "$src/scripts/bundle.sh" --no-build "$bin" "$work/bundle" >/dev/null
  # The stick: the tarball unpacked, execute bits only on *.exe (a FAT stick's "showexec").
  mkdir -p "$work/stick"
  tar -C "$work/stick" -xzf "$work/ArchiwumKW-Linux.tar.gz"
  find "$work/stick" -type f -exec chmod a-x {} +
  # Beside the Windows program, its archive folder and settings (the folder is no USB
  # stick: LoadFromHDD lets the program work from it).
  printf 'MZ not really a program' > "$work/stick/ArchiwumKW.exe"
  printf '[Ogolne]\r\nLoadFromHDD=1\r\n' > "$work/stick/Config.INI"
  mkdir -p "$work/stick/ARCHIWUMKW/Files"
  cp "$src/tests/model/data/windows_descriptor.kwbackup" \
     "$work/stick/ARCHIWUMKW/{0B1A6E1C-36D4-4E3A-9F20-7C55A1D2E8B3}.kwbackup"
  "$bin/tools/make_demo_genealogy" "$work/prefix" --user jan > "$work/demo-data-file"
  KW_ROOTS_INNER=1 KW_ROOTS_WORK=$work unshare -m --propagation private \
    "$0" "$src" "$bin" "${roots[@]}"
  exit 0
fi

shift 2
work=$KW_ROOTS_WORK
stick=$work/stick
demo_data_file=$(cat "$work/demo-data-file")

# The display servers run on this machine; their sockets are reached from inside each system.
displays=()
if command -v Xvfb >/dev/null; then
  for n in $(seq 91 140); do [ -e "/tmp/.X11-unix/X$n" ] || break; done
  Xvfb ":$n" -nolisten tcp -screen 0 1280x1024x24 >"$work/xvfb.log" 2>&1 &
  xvfb=$!
  for _ in $(seq 100); do [ -S "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
  if [ -S "/tmp/.X11-unix/X$n" ]; then displays+=("x11:$n"); else
    echo "note: Xvfb did not start: $(cat "$work/xvfb.log")"
  fi
else
  echo "note: Xvfb is missing (scripts/bootstrap.sh installs it): the X11 start is left out"
fi
mkdir -m 700 "$work/runtime"
if command -v weston >/dev/null; then
  XDG_RUNTIME_DIR=$work/runtime weston --backend=headless-backend.so --socket=wayland-kw \
    --idle-time=0 >"$work/weston.log" 2>&1 &
  weston=$!
  for _ in $(seq 100); do [ -S "$work/runtime/wayland-kw" ] && break; sleep 0.1; done
  if [ -S "$work/runtime/wayland-kw" ]; then displays+=(wayland); else
    echo "note: weston did not start: $(cat "$work/weston.log")"
  fi
else
  echo "note: weston is missing (scripts/bootstrap.sh installs it): the Wayland start is left out"
fi
stop_displays() {
  for pid in ${xvfb-} ${weston-}; do kill "$pid" 2>/dev/null || true; done
}
trap stop_displays EXIT

# Runs a command inside a system as a desktop would start it: a clean environment, the
# user's home in this run's folder.
in_root() {
  local mnt=$1
  shift
  chroot "$mnt" env -i "HOME=$work/home" "PATH=/usr/bin:/bin" "LANG=C.UTF-8" \
    "WINEPREFIX=$work/prefix" "USER=jan" "$@"
}

for root in "$@"; do
  release=${root##*/}
  release=${release%-*}
  mnt=$work/mnt-$release
  mkdir -p "$mnt"
  mount --bind "$root" "$mnt"
  mount -o remount,bind,ro "$mnt"
  mount -t proc proc "$mnt/proc"
  mount --bind /dev "$mnt/dev"
  mount -t tmpfs tmpfs "$mnt/tmp"
  mkdir -p "$mnt$work" "$mnt/tmp/.X11-unix"
  mount --bind "$work" "$mnt$work"
  [ -d /tmp/.X11-unix ] && mount --bind /tmp/.X11-unix "$mnt/tmp/.X11-unix"
  rm -rf "$work/home" && mkdir -p "$work/home"

  libc=$(in_root "$mnt" getconf GNU_LIBC_VERSION)
  echo "$release: $libc"
  launcher=$stick/ArchiwumKW-Linux.sh

  # The window, offscreen and on each display server.
  for display in offscreen "${displays[@]}"; do
    case $display in
      offscreen) env=(QT_QPA_PLATFORM=offscreen) ;;
      x11:*) env=(QT_QPA_PLATFORM=xcb "DISPLAY=:${display#x11:}") ;;
      wayland) env=(QT_QPA_PLATFORM=wayland "XDG_RUNTIME_DIR=$work/runtime" WAYLAND_DISPLAY=wayland-kw) ;;
    esac
    out=$work/$release-${display%%:*}
    in_root "$mnt" "${env[@]}" timeout 90 sh "$launcher" --self-test >"$out.out" 2>"$out.err" ||
      fail "$release ($libc), $display: the window did not start: $(cat "$out.err")"
    grep -q '^Program: .*\\ArchiwumKW-Linux\.sh$' "$out.out" ||
      fail "$release, $display: not run as the launcher: $(cat "$out.out")"
    grep -q "Kopia przed świętami" "$out.out" ||
      fail "$release, $display: the stick's archive is not listed: $(cat "$out.out")"
  done

  # --version of both programs points to the bundle's licences.
  for program in "" cli; do
    in_root "$mnt" sh "$launcher" $program --version >"$work/version" 2>&1 ||
      fail "$release: ${program:-program} --version: $(cat "$work/version")"
    folder=$(sed -n 's/^Licencje bibliotek: //p' "$work/version")
    [ "$folder" = "$stick/ArchiwumKW-Linux/licencje" ] && [ -f "$folder/SPIS.txt" ] ||
      fail "$release: ${program:-program} --version names no licences folder: $(cat "$work/version")"
  done

  # The command-line program: backup of the demo tree, list, verify, restore.
  cli() { in_root "$mnt" timeout 120 sh "$launcher" cli "$@"; }
  descriptors() { find "$stick/ARCHIWUMKW" -maxdepth 1 -name '{*}.kwbackup' -printf '%f\n' | sort; }
  before=$(descriptors)
  cli backup --data-file "$demo_data_file" --name "Kopia z $release" >"$work/backup" 2>&1 ||
    fail "$release: cli backup: $(cat "$work/backup")"
  id=$(comm -13 <(echo "$before") <(descriptors) | sed -n 's/\.kwbackup$//p')
  [ "$(echo "$id" | wc -w)" = 1 ] || fail "$release: the backup wrote no one descriptor: $id"
  cli list >"$work/list" 2>&1 || fail "$release: cli list: $(cat "$work/list")"
  grep -q "Kopia z $release" "$work/list" || fail "$release: the backup is not listed: $(cat "$work/list")"
  cli verify "$id" >"$work/verify" 2>&1 || fail "$release: cli verify: $(cat "$work/verify")"
  restored=$work/restored-$release
  mkdir -p "$restored"
  cli restore "$id" --to "$restored" --data-folder Dane --media-folder Multimedia \
    >"$work/restore" 2>&1 || fail "$release: cli restore: $(cat "$work/restore")"
  # Every restored file is byte for byte one of the demo's.
  originals=$(find "$work/prefix/drive_c" -type f -exec md5sum {} + | cut -d' ' -f1 | sort -u)
  count=0
  while IFS= read -r sum; do
    count=$((count + 1))
    grep -qx "$sum" <<<"$originals" || fail "$release: a restored file differs from every original"
  done < <(find "$restored" -type f ! -name '*.kw' -exec md5sum {} + | cut -d' ' -f1)
  [ "$count" -gt 0 ] || fail "$release: nothing was restored: $(cat "$work/restore")"
  ls "$restored"/Dane/*.kw >/dev/null 2>&1 || fail "$release: the data file was not restored"
  echo "$release: window (offscreen ${displays[*]}), --version, cli backup/list/verify/restore passed"
done
