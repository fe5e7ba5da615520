#!/usr/bin/env bash
# Builds the libFuzzer targets (preset fuzz: clang, AddressSanitizer, UBSan) and runs each one
# for a while, starting from its committed seeds (tests/fuzz/corpus/<target>). New inputs go to
# build/fuzz/corpus/<target>, so the committed seeds stay small. A crash, a sanitizer report, a
# leak or an input slower than the time-out stops the run with the input saved as
# build/fuzz/artifacts/<target>/crash-* (or timeout-*, leak-*).
#
#   scripts/fuzz-short.sh                 every target for 20 s (the CI stage)
#   scripts/fuzz-short.sh 1800            every target for 30 minutes
#   scripts/fuzz-short.sh 600 link_fuzzer one target
#   scripts/fuzz-short.sh --build-only    only the build (scripts/test.sh runs the targets
#   scripts/fuzz-short.sh --no-build      apart, beside the next build)
set -euo pipefail
cd "$(dirname "$0")/.."

build=1
fuzz=1
case ${1:-} in
  --build-only) fuzz=0; shift ;;
  --no-build) build=0; shift ;;
esac
seconds=${1:-20}
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(link_fuzzer dispatch_fuzzer template_fuzzer settings_fuzzer variant_fuzzer
           feliks_json_fuzzer)
fi

if [ $build = 1 ]; then
  bash scripts/install-deps.sh --fuzz
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz -j "$(nproc)"
fi
[ $fuzz = 1 ] || exit 0

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
for t in "${targets[@]}"; do
  work=build/fuzz/corpus/$t
  artifacts=build/fuzz/artifacts/$t
  mkdir -p "$work" "$artifacts"
  log=build/fuzz/$t.log
  echo "=== $t: ${seconds} s (log: $log)"
  status=0
  build/fuzz/tests/fuzz/$t -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$artifacts/" "$work" "tests/fuzz/corpus/$t" \
    >"$log" 2>&1 || status=$?
  grep -E '^(#[0-9]+[[:space:]]+DONE|stat::number_of_executed_units|stat::average_exec_per_sec)' "$log" || true
  if [ "$status" != 0 ]; then
    tail -n 60 "$log"
    echo "$t failed (exit $status); the input is in $artifacts/"
    exit 1
  fi
done
echo "Fuzz targets passed."
