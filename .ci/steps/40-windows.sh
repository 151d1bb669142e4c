#!/usr/bin/env bash
# The 64-bit Windows VST3: cross-built with mingw-w64 in Release, then checked (exports, version resource, and
# under Wine: loading, parameters, layouts, state, the start-up preset, audio against the Linux module from
# build/, and the editor under Xvfb). The module is tested under Wine, not on Windows itself.
set -euo pipefail
cd "$(dirname "$0")/../.."
start=$(date +%s)
tools/windows/build.sh build-win
echo "=== Windows build: $(( $(date +%s) - start ))s"
linux_bundle="$PWD/build/processor/Valdrith_artefacts/Release/VST3/Valdrith.vst3"
if [ -d "$linux_bundle" ]; then export VALDRITH_LINUX_BUNDLE="$linux_bundle"; fi
tools/windows/check.sh build-win
echo "=== Windows build and checks: $(( $(date +%s) - start ))s"
