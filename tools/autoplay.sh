#!/usr/bin/env bash
# Plays seeded runs through the screens, one program run each, and sums up
# how far each got: the scenes visited and the result.
#   tools/autoplay.sh [RUNS=20] [FIRST_SEED=1] [BUILD_DIR=build-test]
# The test build runs under AddressSanitizer and UBSan; an error there
# fails the run. The exit status is 0 only when every run reached the end
# screen.
set -uo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
runs="${1:-20}"
seed="${2:-1}"
build="${3:-$here/build-test}"
export VELLMOOR_RESOURCES="$here" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$here/tests/support/lsan.supp:print_suppressions=0"
failed=0
for ((i = 0; i < runs; ++i)); do
  s=$((seed + i))
  docs="$(mktemp -d)"
  log="$(mktemp)"
  (cd "$here" && "$build/vellmoor" --headless --autoplay "$s" --documents "$docs") >"$log" 2>&1
  rc=$?
  scenes="$(grep '^scene: ' "$log" | sed 's/^scene: //' | tr '\n' ' ')"
  result="$(grep '^result: ' "$log" | tail -1 | sed 's/^result: //')"
  [ -n "$result" ] || result="no result (exit $rc)"
  printf 'seed %-4s exit %-3s %s | %s\n' "$s" "$rc" "$result" "$scenes"
  if [ "$rc" -ne 0 ]; then
    failed=$((failed + 1))
    grep -E 'ERROR: (Address|Leak)Sanitizer|runtime error' "$log" | head -3
  fi
  rm -rf "$docs" "$log"
done
echo "$((runs - failed)) of $runs runs reached the end screen"
[ "$failed" -eq 0 ]
