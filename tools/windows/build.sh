#!/usr/bin/env bash
# Builds the 64-bit Windows VST3 in Release, cross-compiled with Debian's mingw-w64 from the same sources as the
# Linux bundle (it is tested under Wine, not on Windows itself), and the Windows smoke-test host.
#   tools/windows/build.sh [BUILD_DIR]      (default: build-win)
# Results:
#   BUILD_DIR/processor/Valdrith_artefacts/Release/VST3/Valdrith.vst3   (module: Contents/x86_64-win/Valdrith.vst3)
#   BUILD_DIR/smoke-host/ValdrithSmokeHost_artefacts/Release/valdrith-smoke-host.exe
# Needs the packages of tools/apt-packages.txt (tools/setup.sh --deps-only).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(mkdir -p "${1:-$root/build-win}" && cd "${1:-$root/build-win}" && pwd)"
export CCACHE_BASEDIR="$root"
jobs="$(nproc)"

juce_config="$(ls -d /usr/lib/*/cmake/JUCE-7.0.5 2>/dev/null | head -n 1)"
[ -n "$juce_config" ] || { echo "JUCE 7.0.5's CMake package is missing (juce-modules-source)" >&2; exit 1; }
cross=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake"
  -DJUCE_DIR="$juce_config" -DVALDRITH_WIN_DEPS_PREFIX="$build/deps")

cmake -S "$root" -B "$build" "${cross[@]}" -DVALDRITH_TESTS=OFF -DVALDRITH_BENCH=OFF >/dev/null
cmake --build "$build" --target Valdrith_VST3 -j "$jobs"

cmake -S "$root/tests/windows" -B "$build/smoke-host" "${cross[@]}" >/dev/null
cmake --build "$build/smoke-host" -j "$jobs"

echo "Windows VST3: $build/processor/Valdrith_artefacts/Release/VST3/Valdrith.vst3"
