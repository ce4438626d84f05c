#!/usr/bin/env bash
# Runs the built fuzzers (build/fuzz, `scripts/build.sh fuzz`) for a bounded time each over
# their seed corpora (fuzz/corpus/<name>/).
#   scripts/fuzz.sh [SECONDS [NAME...]]
#   scripts/fuzz.sh                 every fuzzer 60 s (what scripts/test.sh runs)
#   nice scripts/fuzz.sh 600        every fuzzer 10 minutes, one after the other
#   scripts/fuzz.sh 600 zip_open    one fuzzer
# A crash, an input running longer than the timeout, or memory past the limits is a finding:
# the input is kept in build/fuzz/findings/ (KW_FUZZ_FINDINGS), the run goes on with the
# next fuzzer and the script fails at the end. Inputs the fuzzers add, and the files they
# write, are thrown away with their working folder, which lies in /dev/shm when the machine
# has it.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
[ $# -gt 0 ] && shift
names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for src in fuzz/*.cpp; do names+=("$(basename "$src" .cpp)"); done
fi
findings=${KW_FUZZ_FINDINGS:-build/fuzz/findings}
mkdir -p "$findings"
scratch=${TMPDIR:-/tmp}
[ -d /dev/shm ] && [ -w /dev/shm ] && scratch=/dev/shm
# A member is read and inflated in blocks of at most a few MiB: an input that makes one
# allocation of 256 MiB or grows the process past 1 GiB is a memory bomb; a few KiB of input
# that keeps a fuzzer busy for 10 s is a hang.
limits=(-timeout=10 -rss_limit_mb=1024 -malloc_limit_mb=256)
failed=()
work=
trap '[ -n "$work" ] && rm -rf "$work"' EXIT
for name in "${names[@]}"; do
  binary="build/fuzz/fuzz/$name"
  [ -x "$binary" ] || { echo "fuzz.sh: $binary is not built (scripts/build.sh fuzz)" >&2; exit 2; }
  work=$(mktemp -d "$scratch/kwfuzz-$name.XXXXXX")
  mkdir "$work/corpus" "$work/tmp"
  seeds=()
  [ -d "fuzz/corpus/$name" ] && seeds=("fuzz/corpus/$name")
  # Next to the archive fuzzer's inputs the entropic schedule's bookkeeping over its 12,000
  # features is most of the time: without it the same CPU runs 1.6 times the inputs, to the
  # same coverage.
  schedule=()
  [ "$name" = zip_open ] && schedule=(-entropic=0)
  echo "-- $name, ${seconds}s"
  if ! TMPDIR=$work/tmp "$binary" -max_total_time="$seconds" "${limits[@]}" "${schedule[@]}" \
      -print_final_stats=1 \
      -artifact_prefix="$findings/$name-" "$work/corpus" "${seeds[@]}"; then
    failed+=("$name")
  fi
  rm -rf "$work"
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz.sh: findings from ${failed[*]} in $findings" >&2
  exit 1
fi
