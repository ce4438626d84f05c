#!/usr/bin/env bash
# Kill test of the restore: `archiwumkw-cli restore ID --original --replace-media --yes`,
# killed with SIGKILL at a random moment of its run, ROUNDS times; then one run to its end.
# Afterwards the target folders must hold exactly the restored files (and the dated copies
# of the replaced data file, which a restore keeps on purpose): no temporary of any killed
# run, and every file byte for byte as archived.
#
#   bench/kill_restore.sh [BUILD_DIR] [ROUNDS] [FILES] [FILE_MB]
#                         (defaults: build/default, 30, 24 files, 2 MB each)
#
# Prints the counts and exits 1 when the target is not exactly the restored files.
set -u
build=${1:-build/default}
rounds=${2:-30}
files=${3:-24}
mb=${4:-2}
cli=$(realpath "$build/app/archiwumkw-cli")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home"
unset WINEPREFIX XDG_DATA_HOME
mkdir -p "$HOME" "$work/stick" "$work/dane/foto"
run() { "$cli" --stick "$work/stick" "$@"; }

# A family tree whose photos lie in its own folder (no confirmation needed, --yes anyway).
{
  printf '<KronikaWiekow>\r\n'
  for i in $(seq 1 "$files"); do
    head -c $((mb * 1024 * 1024)) /dev/urandom > "$work/dane/foto/zdjecie$i.jpg"
    printf '<Osoba Plik="Z:%s"/>\r\n' "$(echo "$work/dane/foto/zdjecie$i.jpg" | tr / '\\')"
  done
  printf '</KronikaWiekow>\r\n'
} > "$work/dane/rodzina.kw"
id=$(run backup --data-file "$work/dane/rodzina.kw" --name Kill 2>/dev/null | tail -n 1)
[ -n "$id" ] || { echo "backup failed" >&2; exit 2; }
(cd "$work/dane" && find . -type f -exec sha1sum {} + | sort -k2) > "$work/expected.txt"

# The work since the archive was made is lost: the photos gone, the data file changed.
reset_sources() {
  rm -f "$work"/dane/foto/zdjecie*.jpg
  echo zmieniony > "$work/dane/rodzina.kw"
}
reset_sources
start=$(date +%s%N)
run restore "$id" --original --replace-media --yes >/dev/null 2>&1 || { echo "restore failed" >&2; exit 2; }
span=$(( ($(date +%s%N) - start) / 1000 ))  # microseconds
echo "one restore: $((span / 1000)) ms for $files files of $mb MB"

killed=0 finished=0 left_before=0 rounds_with_leftovers=0
for round in $(seq 1 "$rounds"); do
  reset_sources
  # Within the first two thirds of a run: later kills mostly come after it ended.
  delay=$(( (RANDOM * 32768 + RANDOM) % (span * 2 / 3 + 1) ))
  # The program itself in the background (a shell function would put a subshell between).
  "$cli" --stick "$work/stick" restore "$id" --original --replace-media --yes >/dev/null 2>&1 &
  pid=$!
  sleep "$(printf '%d.%06d' $((delay / 1000000)) $((delay % 1000000)))"
  kill -9 "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  if [ $? -eq 137 ]; then killed=$((killed + 1)); else finished=$((finished + 1)); fi
  n=$(find "$work/dane" -name '~kw*.tmp' | wc -l)
  left_before=$((left_before + n))
  [ "$n" -gt 0 ] && rounds_with_leftovers=$((rounds_with_leftovers + 1))
  # Leftovers of earlier kills stay until a run reaches their folder; none may be a live run's.
done
left_last=$(find "$work/dane" -name '~kw*.tmp' | wc -l)

run restore "$id" --original --replace-media --yes >/dev/null 2>&1
status=$?
left_after=$(find "$work/dane" "$work/stick" -name '~kw*' | wc -l)
markers=$(find "$HOME" -name '~kwrun*.lock' | wc -l)
kept=$(find "$work/dane" -name 'rodzina.kw.przed-odtworzeniem-*' | wc -l)
(cd "$work/dane" && find . -type f ! -name 'rodzina.kw.przed-odtworzeniem-*' -exec sha1sum {} + \
   | sort -k2) > "$work/actual.txt"
same=no
cmp -s "$work/expected.txt" "$work/actual.txt" && same=yes
[ "$same" = yes ] || diff "$work/expected.txt" "$work/actual.txt" | head -20

echo "rounds $rounds: killed $killed, finished before the kill $finished"
echo "temporaries seen after kills: $left_before in $rounds_with_leftovers rounds, $left_last before the last run"
echo "last run exit $status; temporaries left $left_after, run markers left $markers"
echo "target is exactly the restored files: $same (plus $kept dated copies of the replaced data file)"
[ "$status" -eq 0 ] && [ "$left_after" -eq 0 ] && [ "$markers" -eq 0 ] && [ "$same" = yes ] || exit 1
