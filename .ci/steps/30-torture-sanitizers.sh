#!/usr/bin/env bash
# The host torture test (the built VST3 driven from audio, automation and message threads at once) under
# AddressSanitizer + UndefinedBehaviorSanitizer (burst tails and random walk) and under ThreadSanitizer (random
# walk; the tails run on one thread). The plug-in bundle and the host are built with the same sanitizers in one
# tree. Shorter random walks than the Release run keep the step within a few minutes; VALDRITH_TORTURE_SECONDS
# overrides both. ASAN_BUILD_DIR / TSAN_BUILD_DIR choose the build folders (build-tsan is shared with
# 20-tsan.sh, which configures it the same way).
set -euo pipefail
cd "$(dirname "$0")/../.."
asan_dir=${ASAN_BUILD_DIR:-build-asan-full}
tsan_dir=${TSAN_BUILD_DIR:-build-tsan}
seconds=${VALDRITH_TORTURE_SECONDS:-}
binary=tests/torture/valdrith_torture_artefacts/RelWithDebInfo/valdrith_torture
display=(xvfb-run -a -s "-screen 0 1280x1024x24")
start=$(date +%s)
elapsed() { echo "--- [$(($(date +%s) - start))s] $*"; }

build() { # folder sanitizers targets...
  local dir=$1 sanitizers=$2
  shift 2
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVALDRITH_BENCH=OFF -DVALDRITH_SANITIZE="$sanitizers" >/dev/null
  cmake --build "$dir" -j "$(nproc)" --target "$@"
}

elapsed "AddressSanitizer + UndefinedBehaviorSanitizer: build"
build "$asan_dir" address,undefined valdrith_torture processor_tests window_tests
elapsed "AddressSanitizer + UndefinedBehaviorSanitizer: run"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
"${display[@]}" "$asan_dir/$binary" --seconds "${seconds:-300}"
# The processor and the editor window (opened and closed 50 times, menus answering after it closed).
"$asan_dir/tests/processor/processor_tests"
"${display[@]}" "$asan_dir/tests/window/window_tests"
unset ASAN_OPTIONS UBSAN_OPTIONS

elapsed "ThreadSanitizer: build"
build "$tsan_dir" thread valdrith_torture
elapsed "ThreadSanitizer: run"
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  "${display[@]}" "$tsan_dir/$binary" --only walk --seconds "${seconds:-30}"
elapsed "torture under sanitizers done"
