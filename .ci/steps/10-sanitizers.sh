#!/usr/bin/env bash
# The engine under AddressSanitizer and UndefinedBehaviorSanitizer: same results, no out-of-bounds access.
set -euo pipefail
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVALDRITH_ENGINE_ONLY=ON \
  -DVALDRITH_BENCH=OFF -DVALDRITH_SANITIZE=address,undefined
cmake --build build-asan -j "$(nproc)"
ctest --test-dir build-asan --output-on-failure -j "$(nproc)"
