#!/usr/bin/env bash
# Kill test of the backup: `archiwumkw-cli backup` of a tree of media onto a stick folder,
# killed with SIGKILL at random moments of its run, then one backup that runs to its end.
# After it the stick must hold nothing but committed archives (each with its descriptor,
# each sound) and the temporary folder no temporary archive: every byte a killed run left
# was removed. Then backups started in pairs, onto one stick and onto two: all must succeed.
#
#   bench/backup_kill_test.sh [BUILD_DIR] [KILLS] [MEDIA_MB]   (defaults: build/default, 30, 40)
#
# Prints the counts and exits 1 when any rule was broken.
set -u
build=${1:-build/default}
kills=${2:-30}
media_mb=${3:-40}
cli=$(realpath "$build/app/archiwumkw-cli")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home
unset WINEPREFIX
mkdir -p "$HOME" "$work/stick/ArchiwumKW" "$work/stick2/ArchiwumKW" "$work/dane/foto"

win() { printf 'Z:%s' "$1" | tr / '\\'; }

# A family tree referring to incompressible photos (so the archive is as big as they are).
photos=8
{
  printf '<KronikaWiekow>\r\n<Osoby Liczba="%d">\r\n' "$photos"
  for i in $(seq 1 "$photos"); do
    head -c $((media_mb * 1048576 / photos)) /dev/urandom > "$work/dane/foto/$i.jpg"
    printf '<Osoba Id="%d" Plik="%s"/>\r\n' "$i" "$(win "$work/dane/foto/$i.jpg")"
  done
  printf '</Osoby>\r\n<Rodziny Liczba="0">\r\n</Rodziny>\r\n</KronikaWiekow>\r\n'
} > "$work/dane/rodzina.kw"

backup() {  # backup STICK NAME (exec: a kill of the background job is a kill of the program)
  exec "$cli" --stick "$1" backup --data-file "$work/dane/rodzina.kw" --name "$2" \
    --limit-mb 100000 </dev/null >/dev/null 2>"$work/last.err"
}

# Bytes under the stick's archive folder that are not a committed archive or its descriptor,
# and the temporary archives left in the home folder.
extra_bytes() {  # extra_bytes STICK
  local folder=$1/ArchiwumKW total=0 f base id
  while IFS= read -r -d '' f; do
    base=$(basename "$f")
    case "$f" in
      "$folder"/*.kwbackup) continue ;;
      "$folder"/files/*.zip)
        id=${base%.zip}
        [ -f "$folder/$id.kwbackup" ] && continue ;;
    esac
    total=$((total + $(stat -c %s "$f")))
  done < <(find "$folder" -type f -print0 2>/dev/null)
  while IFS= read -r -d '' f; do
    total=$((total + $(stat -c %s "$f")))
  done < <(find "$HOME" -type f -name 'archiwumTemp*' -print0)
  echo "$total"
}

fail=0
# How long one backup takes, to spread the kills over it.
start=$(date +%s%N)
(backup "$work/stick" pomiar) || { echo "the first backup failed: $(cat "$work/last.err")" >&2; exit 2; }
span=$(( ($(date +%s%N) - start) / 1000 ))  # microseconds

orphans() {  # archives in files\ without their descriptor
  local n=0 f id
  for f in "$1"/ArchiwumKW/files/*.zip; do
    [ -e "$f" ] || continue
    id=$(basename "$f" .zip)
    [ -f "$1/ArchiwumKW/$id.kwbackup" ] || n=$((n + 1))
  done
  echo "$n"
}

killed=0 finished=0 left_total=0 left_rounds=0 orphan_rounds=0
for round in $(seq 1 "$kills"); do
  delay=$(( (RANDOM * 32768 + RANDOM) % (span + 1) ))
  backup "$work/stick" "kill$round" &
  pid=$!
  sleep "$(printf '%d.%06d' $((delay / 1000000)) $((delay % 1000000)))"
  kill -9 "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  if [ $? -eq 137 ]; then killed=$((killed + 1)); else finished=$((finished + 1)); fi
  # What this kill left (the next run removes it).
  left=$(extra_bytes "$work/stick")
  left_total=$((left_total + left))
  [ "$left" -gt 0 ] && left_rounds=$((left_rounds + 1))
  [ "$(orphans "$work/stick")" -gt 0 ] && orphan_rounds=$((orphan_rounds + 1))
done
left_before=$(extra_bytes "$work/stick")
(backup "$work/stick" czysta) || { echo "the clean backup failed: $(cat "$work/last.err")" >&2; fail=1; }
left_after=$(extra_bytes "$work/stick")
archives=$(find "$work/stick/ArchiwumKW" -maxdepth 1 -name '*.kwbackup' | wc -l)
listed=$("$cli" --stick "$work/stick" list --json | grep -c '"id"')
"$cli" --stick "$work/stick" verify --all >/dev/null 2>"$work/verify.err"
verified=$?
[ "$left_after" -eq 0 ] || { echo "left on the stick after the clean run: $left_after bytes" >&2; fail=1; }
[ "$listed" -eq "$archives" ] || { echo "listed $listed of $archives archives" >&2; fail=1; }
[ "$verified" -eq 0 ] || { echo "verify --all: $(cat "$work/verify.err")" >&2; fail=1; }
echo "kills: rounds=$kills killed=$killed finished=$finished span_ms=$((span / 1000))" \
     "rounds_that_left_bytes=$left_rounds left_by_kills_bytes=$left_total" \
     "kills_with_an_archive_without_descriptor=$orphan_rounds" \
     "left_before_clean_run_bytes=$left_before left_after_clean_run_bytes=$left_after" \
     "archives=$archives listed=$listed verify_all_exit=$verified"

# Backups started in pairs: three pairs onto one stick, three onto two sticks.
rm -rf "$work/stick/ArchiwumKW" "$work/stick2/ArchiwumKW"
mkdir -p "$work/stick/ArchiwumKW" "$work/stick2/ArchiwumKW"
pairs_failed=0 pairs_waited=0
for pair in 1 2 3 4 5 6; do
  second=$work/stick
  [ "$pair" -gt 3 ] && second=$work/stick2
  "$cli" --stick "$work/stick" backup --data-file "$work/dane/rodzina.kw" --name "a$pair" \
    --limit-mb 100000 </dev/null >"$work/a.out" 2>"$work/a.err" &
  a=$!
  "$cli" --stick "$second" backup --data-file "$work/dane/rodzina.kw" --name "b$pair" \
    --limit-mb 100000 </dev/null >"$work/b.out" 2>"$work/b.err" &
  b=$!
  wait "$a" || { pairs_failed=$((pairs_failed + 1)); cat "$work/a.err" >&2; }
  wait "$b" || { pairs_failed=$((pairs_failed + 1)); cat "$work/b.err" >&2; }
  grep -qs "trwa inna operacja" "$work/a.out" "$work/b.out" && pairs_waited=$((pairs_waited + 1))
done
for stick in "$work/stick" "$work/stick2"; do
  "$cli" --stick "$stick" verify --all >/dev/null 2>&1 || { echo "verify --all failed on $stick" >&2; fail=1; }
  [ "$(extra_bytes "$stick")" -eq 0 ] || { echo "leftovers on $stick after the pairs" >&2; fail=1; }
done
[ "$pairs_failed" -eq 0 ] || fail=1
echo "pairs: backups=12 failed=$pairs_failed pairs_that_waited=$pairs_waited" \
     "archives=$(find "$work/stick" "$work/stick2" -name '*.kwbackup' | wc -l)"
exit $fail
