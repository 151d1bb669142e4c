#!/usr/bin/env bash
# libFuzzer over every byte the plug-in takes from outside: host state blocks, preset files and the settings
# file, built with clang under AddressSanitizer and UndefinedBehaviorSanitizer. The three targets run side by
# side for a fixed time each, from the committed seeds and the factory presets; a crash, leak, timeout,
# sanitizer report or broken restore rule fails the step, and the input that did it is kept in
# build-fuzz/findings.
set -euo pipefail
seconds=${VALDRITH_FUZZ_SECONDS:-60}
root=$(pwd)

cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  "-DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link" \
  "-DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link -fsanitize-ignorelist=$root/tests/fuzz/ubsan-ignore.txt" \
  -DVALDRITH_SANITIZE=address,undefined -DVALDRITH_BENCH=OFF -DVALDRITH_FUZZ=ON
cmake --build build-fuzz -j "$(nproc)" --target fuzz_state_block fuzz_preset_file fuzz_settings_file

findings="$root/build-fuzz/findings"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rm -rf "$findings"
mkdir -p "$findings"
export UBSAN_OPTIONS=print_stacktrace=1

# run <target> <dictionary> <seed folder>...
run() {
  local target=$1 dict=$2
  shift 2
  mkdir -p "$work/$target"
  "$root/build-fuzz/tests/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
    -print_final_stats=1 -dict="$root/tests/fuzz/$dict" -artifact_prefix="$findings/$target-" \
    "$work/$target" "$@" >"$work/$target.log" 2>&1
}

pids=()
run fuzz_state_block xml.dict tests/fuzz/corpus/state & pids+=($!)
run fuzz_preset_file xml.dict presets tests/fuzz/corpus/preset & pids+=($!)
run fuzz_settings_file json.dict tests/fuzz/corpus/settings & pids+=($!)

failed=0
targets=(fuzz_state_block fuzz_preset_file fuzz_settings_file)
for i in 0 1 2; do
  target=${targets[$i]}
  if wait "${pids[$i]}"; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$work/$target.log" | grep -o '[0-9]*$' || true)
    corpus=$(ls "$work/$target" | wc -l)
    echo "$target: clean, ${runs:-?} inputs in ${seconds}s, $corpus new corpus entries"
  else
    failed=1
    echo "$target: FAILED"
    grep -v '^#[0-9]' "$work/$target.log" | tail -60
  fi
done
if [ "$failed" -ne 0 ]; then
  echo "findings kept in $findings"
  exit 1
fi
