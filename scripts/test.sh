#!/usr/bin/env bash
# Builds and runs every test: the normal build, the sanitizer build (ASan + UBSan) and a
# bounded run of each fuzzer. Set KW_FUZZ_SECONDS=0 to skip the fuzzers. The counts come from
# ctest's JUnit reports; the last line reads "N passed, F failed, K skipped", and the script
# fails when any test failed. In CI (CI=true) the build treats warnings as errors, and a
# missing test oracle (7z, zip, unzip, python3, OpenSSL) fails the run instead of skipping
# the tests that need it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/bootstrap.sh

main_preset=default
if [ "${CI:-}" = true ]; then
  main_preset=ci
  missing=()
  for tool in 7z zip unzip python3; do
    command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
  done
  pkg-config --exists libcrypto 2>/dev/null || missing+=("OpenSSL (libssl-dev)")
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Test oracles missing in CI: ${missing[*]}" >&2
    exit 1
  fi
fi

passed=0 failed=0 skipped=0
for preset in "$main_preset" asan; do
  echo "== $preset build"
  scripts/build.sh "$preset"
  echo "== $preset tests"
  report="$PWD/build/$preset/test-report.xml"
  rm -f "$report"
  ctest --preset "$preset" --output-junit "$report" || true  # counted from the report
  read -r p f s < <(python3 scripts/junit_summary.py "$report")
  passed=$((passed + p)) failed=$((failed + f)) skipped=$((skipped + s))
done

fuzz_seconds=${KW_FUZZ_SECONDS:-60}
if [ "$fuzz_seconds" -gt 0 ] && ls fuzz/*.cpp >/dev/null 2>&1; then
  echo "== fuzzers, ${fuzz_seconds}s each"
  scripts/build.sh fuzz
  if ! scripts/fuzz.sh "$fuzz_seconds"; then
    echo "A fuzzer found a crash." >&2
    failed=$((failed + 1))
  fi
fi

echo "$passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
