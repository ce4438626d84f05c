#!/usr/bin/env bash
# The start of the bundle's window (--self-test, offscreen: started, catalogue listed, closed)
# through the bundle's own C library and loader, against the same bundle run with the
# computer's C library (how the bundle ran before it brought its own), alternating in one
# run; and the launcher's start from a folder without execute bits, where it runs a copy of
# the loader from the user's cache (made on the first start).
# Usage: bench/bundle_start.sh BUNDLE_FOLDER [RUNS]    (a folder made by scripts/bundle.sh)
set -euo pipefail
bundle=$(cd "$1" && pwd)
runs=${2:-9}
work=$(mktemp -d /tmp/kw_bundle_start_XXXXXX)
trap 'rm -rf "$work"' EXIT
cp -r "$bundle" "$work/own"
printf 'MZ' > "$work/own/ArchiwumKW.exe"
printf '[Ogolne]\r\nLoadFromHDD=1\r\n' > "$work/own/Config.INI"
mkdir -p "$work/own/ARCHIWUMKW/Files" "$work/home"
# The same bundle without the C library: the computer's loader and C library serve it.
cp -r "$work/own" "$work/system"
rm -f "$work/system/ArchiwumKW-Linux/lib/"{ld-linux-x86-64.so.2,libc.so.6,libm.so.6,libpthread.so.0,libresolv.so.2}
run_env=(env -i "HOME=$work/home" PATH=/usr/bin:/bin QT_QPA_PLATFORM=offscreen LANG=C.UTF-8)

ms() {  # milliseconds the command takes
  local start end
  start=$(date +%s%N)
  timeout 60 "$@" >/dev/null 2>&1 || { echo "bundle_start: failed: $*" >&2; exit 1; }
  end=$(date +%s%N)
  echo $(((end - start) / 1000000))
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

own=() system=() noexec=()
for _ in $(seq "$runs"); do
  own+=("$(ms "${run_env[@]}" "ARCHIWUMKW_LAUNCHER=$work/own/ArchiwumKW-Linux.sh" "$work/own/ArchiwumKW-Linux/lib/ld-linux-x86-64.so.2" \
    --library-path "$work/own/ArchiwumKW-Linux/lib" "$work/own/ArchiwumKW-Linux/bin/ArchiwumKW" --self-test)")
  system+=("$(ms "${run_env[@]}" "ARCHIWUMKW_LAUNCHER=$work/system/ArchiwumKW-Linux.sh" /lib64/ld-linux-x86-64.so.2 \
    --library-path "$work/system/ArchiwumKW-Linux/lib" "$work/system/ArchiwumKW-Linux/bin/ArchiwumKW" --self-test)")
done
chmod -R a-x "$work/own/ArchiwumKW-Linux/lib"
first=$(ms "${run_env[@]}" sh "$work/own/ArchiwumKW-Linux.sh" --self-test)
for _ in $(seq "$runs"); do
  noexec+=("$(ms "${run_env[@]}" sh "$work/own/ArchiwumKW-Linux.sh" --self-test)")
done
o=$(printf '%s\n' "${own[@]}" | median)
s=$(printf '%s\n' "${system[@]}" | median)
n=$(printf '%s\n' "${noexec[@]}" | median)
echo "window start, median of $runs (ms): bundle's C library $o, computer's C library $s," \
     "ratio $(awk -v a="$o" -v b="$s" 'BEGIN { printf "%.2f", a / b }')"
echo "launcher without execute bits (loader copy in the cache): first start $first ms, then median $n ms"
