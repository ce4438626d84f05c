#!/usr/bin/env bash
# The whole job against what a user would pick instead: a family tree backed up with a
# password onto a stick folder (copy and check included) and restored into a new folder,
# each contender followed by `sync` inside its timing. Contenders: archiwumkw-cli, 7-Zip
# (zip, AES-128, level 1: `7z a` + `cp` + `7z t` / `7z x`), restic (init + backup +
# `check --read-data` / restore) and borg (lz4: init + create + `check --verify-data` /
# extract), each where installed. Prints one line per contender and tree with wall and
# processor seconds and peak memory, then the ratios against the best peer.
#
#   bench/whole_job.sh [BUILD_DIR]                (default build/default)
#   KW_BENCH_TREES="scans:1000 scans:10000 photos:1024" bench/whole_job.sh
#   KW_BENCH_CLI_ARGS="--threads 1" bench/whole_job.sh     (ours on one thread)
#
# Trees: scans:N is the demo family tree with N scans of 5–50 KB (incompressible, 500 to a
# folder); photos:M is the demo tree with M MiB of photographs and letters. Everything is
# written to a temporary folder (KW_BENCH_DIR to choose where) and removed at exit.
set -u
build=$(realpath "${1:-build/default}")
cli=$build/app/archiwumkw-cli
maker=$build/tools/make_demo_genealogy
[ -x "$cli" ] && [ -x "$maker" ] || {
  echo "build first: cmake --build --preset default --target archiwumkw-cli make_demo_genealogy" >&2
  exit 2
}
trees=${KW_BENCH_TREES:-scans:1000 scans:10000}
cli_args=${KW_BENCH_CLI_ARGS:-}  # e.g. "--threads 1"
work=$(mktemp -d "${KW_BENCH_DIR:-/tmp}/kw-whole-job.XXXXXX")
trap 'rm -rf "$work"' EXIT
password=kw-bench-haslo
printf '%s\n' "$password" >"$work/password"
export RESTIC_PASSWORD=$password BORG_PASSPHRASE=$password BORG_UNKNOWN_UNENCRYPTED_REPO_ACCESS_IS_OK=yes
export BORG_BASE_DIR=$work/borg-home

# Runs a shell command under /usr/bin/time; prints "wall cpu maxrss_kib".
timed() {
  local out=$work/time.txt
  /usr/bin/time -f '%e %U %S %M' -o "$out" bash -c "$1" >"$work/last.log" 2>&1 || {
    echo "failed: $1" >&2
    tail -5 "$work/last.log" >&2
    echo "nan nan nan"
    return
  }
  awk '{ printf "%.2f %.2f %d\n", $1, $2 + $3, $4 }' "$out"
}

declare -A wall cpu rss
record() {  # key "wall cpu rss"
  read -r "wall[$1]" "cpu[$1]" "rss[$1]" <<<"$2"
  printf '%-34s %8s s wall %8s s cpu %8s KiB peak\n' "$1" "${wall[$1]}" "${cpu[$1]}" "${rss[$1]}"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0 && a == a + 0) printf "%.2f", a / b; else printf "-" }'; }

for tree in $trees; do
  kind=${tree%%:*} size=${tree#*:}
  prefix=$work/prefix
  rm -rf "$prefix" "$work/stick" "$work/out"* "$work/repo"* "$work/7z"*
  # A stick holds its archive folder before the first backup.
  mkdir -p "$work/stick/ArchiwumKW" "$BORG_BASE_DIR"
  if [ "$kind" = scans ]; then
    data=$("$maker" "$prefix" --user kw --scans "$size")
  else
    data=$("$maker" "$prefix" --user kw --bulk-mib "$size")
  fi
  media=$prefix/drive_c/Genealogia
  files=$(find "$media" -type f | wc -l)
  bytes=$(du -sb "$media" | cut -f1)
  echo "== $tree: $files files, $((bytes / 1048576)) MiB"
  sync
  env=(env "WINEPREFIX=$prefix" USER=kw HOME="$work/home")
  mkdir -p "$work/home"

  record "$tree ours backup" "$(timed "${env[*]} '$cli' $cli_args --stick '$work/stick' backup --data-file '$data' --name bench --password-file '$work/password' && sync")"
  id=$(sed -n '$p' "$work/last.log")
  record "$tree ours verify" "$(timed "${env[*]} '$cli' $cli_args --stick '$work/stick' verify '$id' --password-file '$work/password'")"
  record "$tree ours restore" "$(timed "mkdir -p '$work/out1' && ${env[*]} '$cli' $cli_args --stick '$work/stick' restore '$id' --to '$work/out1' --data-folder Dane --media-folder Multimedia --password-file '$work/password' && sync")"

  if command -v 7z >/dev/null; then
    record "$tree 7z backup" "$(timed "cd '$media' && 7z a -tzip -mx1 -mem=AES128 -p'$password' '$work/7z.zip' . >/dev/null && cp '$work/7z.zip' '$work/stick/7z.zip' && 7z t -p'$password' '$work/stick/7z.zip' >/dev/null && sync")"
    record "$tree 7z restore" "$(timed "7z x -p'$password' -o'$work/out2' '$work/stick/7z.zip' >/dev/null && sync")"
  fi
  if command -v restic >/dev/null; then
    record "$tree restic backup" "$(timed "restic init -q -r '$work/repo-restic' && restic backup -q -r '$work/repo-restic' '$media' && restic check -q --read-data -r '$work/repo-restic' && sync")"
    record "$tree restic restore" "$(timed "restic restore -q -r '$work/repo-restic' latest --target '$work/out3' && sync")"
  fi
  if command -v borg >/dev/null; then
    record "$tree borg backup" "$(timed "borg init -e repokey '$work/repo-borg' && borg create -C lz4 '$work/repo-borg::b' '$media' && borg check --verify-data '$work/repo-borg' && sync")"
    record "$tree borg restore" "$(timed "mkdir -p '$work/out4' && cd '$work/out4' && borg extract '$work/repo-borg::b' && sync")"
  fi
  for step in backup restore; do
    best=""
    for peer in 7z restic borg; do
      w=${wall["$tree $peer $step"]:-}
      [ -n "$w" ] && [ "$w" != nan ] || continue
      if [ -z "$best" ] || awk -v a="$w" -v b="${wall["$tree $best $step"]}" 'BEGIN { exit !(a < b) }'; then
        best=$peer
      fi
    done
    ours=${wall["$tree ours $step"]}
    if [ -n "$best" ]; then
      echo "   $step: ours / best peer ($best) = $(ratio "$ours" "${wall["$tree $best $step"]}") wall, $(ratio "${cpu["$tree ours $step"]}" "${cpu["$tree $best $step"]}") cpu"
    fi
  done
  rm -rf "$work/out"* "$work/repo"* "$work/7z"*
done
# The scaling of our own steps between the scan trees (time for 10× the files).
prev=""
for tree in $trees; do
  case $tree in scans:*) ;; *) continue ;; esac
  if [ -n "$prev" ]; then
    for step in backup verify restore; do
      echo "scaling $prev -> $tree, ours $step: $(ratio "${wall["$tree ours $step"]}" "${wall["$prev ours $step"]}")× wall, $(ratio "${cpu["$tree ours $step"]}" "${cpu["$prev ours $step"]}")× cpu"
    done
  fi
  prev=$tree
done
