#!/usr/bin/env bash
# ThreadSanitizer over the processor's threading: automation and state restores racing block processing.
set -euo pipefail
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVALDRITH_BENCH=OFF -DVALDRITH_SANITIZE=thread
cmake --build build-tsan -j "$(nproc)" --target processor_tests
ctest --test-dir build-tsan --output-on-failure -j "$(nproc)" -R '^Threads\.'
