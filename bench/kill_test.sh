#!/usr/bin/env bash
# Kill test of the engine's commit: `kwzip add` of one file at a time, killed with SIGKILL at
# a random moment of its run. After each kill the engine must list exactly the members of
# the last completed commit (or those and the new one, when the kill came after its data
# was complete) and test them all OK; after the next, uninterrupted add, 7z must pass the
# archive. Plain and AES-128 archives.
#
#   bench/kill_test.sh [BUILD_DIR] [ROUNDS]     (defaults: build/default, 60 per kind)
#
# Prints one line per kind with the counts and exits 1 when any round broke the rules.
set -u
build=${1:-build/default}
rounds=${2:-60}
kwzip=$(realpath "$build/tools/kwzip")
command -v 7z >/dev/null || { echo "7z missing" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 2

fail=0
for kind in plain aes128; do
  pw=()
  sevenpw=(-p)
  if [ "$kind" = aes128 ]; then pw=(--password kill-test --method aes128); sevenpw=(-pkill-test); fi
  archive=$kind.zip
  head -c 20000 /dev/urandom | base64 > seed.txt
  "$kwzip" add "${pw[@]}" "$archive" seed.txt >/dev/null || { echo "seed add failed" >&2; exit 2; }
  committed=(seed.txt)
  # How long one append takes, to spread the kills over it.
  head -c 3000000 /dev/urandom | base64 > probe.txt
  cp "$archive" probe.zip
  start=$(date +%s%N)
  "$kwzip" add "${pw[@]}" probe.zip probe.txt >/dev/null
  span=$(( ($(date +%s%N) - start) / 1000 ))  # microseconds
  rm -f probe.zip probe.txt
  killed=0 writing=0 finished=0 listed_ok=0 tested_ok=0 sevenz_ok=0
  for round in $(seq 1 "$rounds"); do
    big=big$round.txt small=small$round.txt
    head -c 3000000 /dev/urandom | base64 > "$big"
    echo "round $round" > "$small"
    delay=$(( RANDOM * 32768 + RANDOM ))
    delay=$(( delay % (span + 1) ))
    before=$(stat -c %s "$archive")
    "$kwzip" add "${pw[@]}" "$archive" "$big" >/dev/null 2>&1 &
    pid=$!
    sleep "$(printf '0.%06d' "$delay")"
    kill -9 "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    status=$?
    if [ "$status" -eq 137 ]; then
      killed=$((killed + 1))
      # The kill came while the archive was being written (it grew, or shows the new member).
      if [ "$(stat -c %s "$archive")" -ne "$before" ]; then writing=$((writing + 1)); fi
    else
      finished=$((finished + 1))
    fi
    listing=$("$kwzip" list "$archive" 2>&1 | cut -f1)
    expect=$(printf '%s\n' "${committed[@]}")
    with_new=$(printf '%s\n' "${committed[@]}" "$big")
    if [ "$listing" = "$expect" ] && [ "$status" -ne 0 ]; then
      listed_ok=$((listed_ok + 1))
    elif [ "$listing" = "$with_new" ]; then
      listed_ok=$((listed_ok + 1))
      committed+=("$big")
    else
      echo "$kind round $round (status $status): listed [$listing]" >&2
      fail=1
    fi
    if "$kwzip" test "${pw[@]}" "$archive" >/dev/null 2>&1; then
      tested_ok=$((tested_ok + 1))
    else
      echo "$kind round $round: kwzip test failed" >&2
      fail=1
    fi
    if "$kwzip" add "${pw[@]}" "$archive" "$small" >/dev/null 2>&1; then
      committed+=("$small")
    else
      echo "$kind round $round: the next add failed" >&2
      fail=1
    fi
    if 7z t "${sevenpw[@]}" "$archive" >/dev/null 2>&1; then
      sevenz_ok=$((sevenz_ok + 1))
    else
      echo "$kind round $round: 7z t failed after the next add" >&2
      fail=1
    fi
    rm -f "$big"
  done
  echo "$kind: rounds=$rounds killed=$killed killed_while_writing=$writing finished=$finished listed_ok=$listed_ok" \
       "tested_ok=$tested_ok 7z_after_next_add_ok=$sevenz_ok members=${#committed[@]}" \
       "size=$(stat -c %s "$archive")"
done
exit $fail
