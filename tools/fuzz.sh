#!/usr/bin/env bash
# The fuzz targets (tests/fuzz): builds them with clang, libFuzzer,
# AddressSanitizer and UBSan in build-fuzz/ and runs each for a while on a
# corpus seeded from the shipped files. Fails when a target finds a fault;
# the input that shows it is kept in build-fuzz/faults/.
#   tools/fuzz.sh [seconds per target, default 20] [target...]
# Prints the executions each target reached.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"
seconds="${1:-20}"
shift || true
if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz: clang++ is not installed, no fuzzing"
  exit 0
fi
out="$here/build-fuzz"
mkdir -p "$out"
cmake -S . -B "$out" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DVM_SANITIZE=ON -DVM_FUZZ=ON -DVM_TESTS=OFF -DVM_BENCH=OFF >"$out/configure.log" 2>&1 ||
  { cat "$out/configure.log"; exit 1; }
cmake --build "$out" -j "$(nproc)" --target fuzz_all >"$out/build.log" 2>&1 || { tail -50 "$out/build.log"; exit 1; }

targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(fuzz_json fuzz_xml fuzz_base64 fuzz_lang fuzz_pack fuzz_profile fuzz_run
                                     fuzz_settings fuzz_sheet fuzz_particle)

# Seeds: the shipped files each target reads, and the hand-made ones.
# Every run starts from the seeds, so a run takes the time it is given.
seed() {
  local t="$1" dir="$out/corpus/$1"
  rm -rf "$dir"
  mkdir -p "$dir"
  local files=()
  case "$t" in
    fuzz_json) files=(content/json/*.json stuff/*.json data/*.json) ;;
    fuzz_xml) files=(data/*.xml moreRarezIdoda/*.xml) ;;
    fuzz_lang) files=(data/lang_*.xml) ;;
    fuzz_sheet) files=(image/*.json image/units/*.json) ;;
    fuzz_particle) files=(*.json) ;;
    fuzz_pack) files=(stuff/hero_*.json) ;;
  esac
  for f in "${files[@]}" tests/fuzz/seeds/"$t"/*; do
    [ -f "$f" ] && cp -n "$f" "$dir/seed_$(basename "$f")" 2>/dev/null || true
  done
}

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:allocator_may_return_null=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$here/tests/support/lsan.supp:print_suppressions=0"
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy VELLMOOR_HEADLESS=1 VELLMOOR_RESOURCES="$here"
rm -rf "$out/faults"
mkdir -p "$out/faults" "$out/logs"
run() {
  local t="$1"
  seed "$t"
  exec "$out/tests/fuzz/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=16384 \
    -print_final_stats=1 -artifact_prefix="$out/faults/$t-" "$out/corpus/$t" >"$out/logs/$t.log" 2>&1
}
parallel=$(( $(nproc) / 2 ))
[ "$parallel" -ge 1 ] || parallel=1
pids=()
for t in "${targets[@]}"; do
  run "$t" &
  pids+=("$!:$t")
  while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do sleep 1; done
done
failed=0
for entry in "${pids[@]}"; do
  pid="${entry%%:*}" t="${entry#*:}"
  if ! wait "$pid"; then failed=1; fi
  # The scratch folders the targets made for their files.
  rm -rf /dev/shm/vellmoor-fuzz-*-"$pid" "${TMPDIR:-/tmp}"/vellmoor-fuzz-*-"$pid"
done
printf '%-16s %12s  %s\n' target executions result
for t in "${targets[@]}"; do
  log="$out/logs/$t.log"
  runs="$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | awk '{print $2}' | tail -1)"
  if grep -q "ERROR: \|fuzz fault\|runtime error\|Timeout\|timeout\|out-of-memory" "$log"; then
    printf '%-16s %12s  %s\n' "$t" "${runs:-?}" "FAULT (see $log)"
    failed=1
  else
    printf '%-16s %12s  %s\n' "$t" "${runs:-?}" ok
  fi
done
if [ "$failed" -ne 0 ]; then
  for t in "${targets[@]}"; do
    log="$out/logs/$t.log"
    if grep -q "ERROR: \|fuzz fault\|runtime error\|Timeout\|timeout\|out-of-memory" "$log"; then
      echo "==== $t"
      grep -m1 -A25 "ERROR: \|fuzz fault\|runtime error\|Timeout\|timeout\|out-of-memory" "$log" || true
    fi
  done
  exit 1
fi
