#!/usr/bin/env bash
# Checks the Windows VST3 built by tools/windows/build.sh:
#   1. the DLL exports GetPluginFactory, InitDll and ExitDll and imports system DLLs only; the bundle carries the
#      licence notices of the libraries linked into it;
#   2. its version resource, read back from the file;
#   3. under Wine, in a fresh prefix with "Basic Reverb" in the Windows application-data folder, the smoke host
#      loads the module and checks identity, parameters, layouts and rates, state and the start-up preset;
#   4. its audio for fixed input and settings against the Linux module's (Linux build of the same host);
#   5. opening and closing the editor under xvfb-run (skipped with VALDRITH_WIN_EDITOR_CHECK=0).
#   tools/windows/check.sh [BUILD_DIR]      (default: build-win)
# The Linux reference is VALDRITH_LINUX_BUNDLE (a Valdrith.vst3 folder) or, when unset, one built in
# BUILD_DIR/linux.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="$(cd "${1:-$root/build-win}" && pwd)"
export CCACHE_BASEDIR="$root"
jobs="$(nproc)"

bundle="$build/processor/Valdrith_artefacts/Release/VST3/Valdrith.vst3"
module="$bundle/Contents/x86_64-win/Valdrith.vst3"
host="$build/smoke-host/ValdrithSmokeHost_artefacts/Release/valdrith-smoke-host.exe"
preset="$root/presets/Basic Reverb.xml"
for f in "$module" "$host" "$preset"; do
  [ -f "$f" ] || { echo "FAIL missing $f (run tools/windows/build.sh first)"; exit 1; }
done
failed=0
fail() { echo "FAIL $*"; failed=1; }

echo "--- exports and imports"
dump="$(x86_64-w64-mingw32-objdump -p "$module")"
for symbol in GetPluginFactory InitDll ExitDll; do
  if grep -Eq "^\s+\[ *[0-9]+\] $symbol$" <<<"$dump"; then echo "ok   exports $symbol"; else fail "no export $symbol"; fi
done
imports="$(grep -E '^\s+DLL Name:' <<<"$dump" | awk '{print $3}' | sort -f | tr '\n' ' ')"
# The MinGW runtimes and zlib are linked in statically; a DLL of theirs would be missing on a user's machine.
if grep -Eiq 'libstdc\+\+|libgcc|libwinpthread|zlib|libpng|libjpeg' <<<"$imports"; then
  fail "imports a non-system DLL: $imports"
else
  echo "ok   imports system DLLs only: $imports"
fi

for notice in libpng-LICENSE.txt libjpeg-turbo-LICENSE.md libjpeg-turbo-README.ijg.txt; do
  [ -s "$bundle/Contents/Resources/Licences/$notice" ] || fail "no licence notice $notice in the bundle"
done

echo "--- version resource"
python3 "$here/check-version-resource.py" "$module" || failed=1

echo "--- Linux reference"
linux_bundle="${VALDRITH_LINUX_BUNDLE:-}"
if [ -z "$linux_bundle" ]; then
  cmake -S "$root" -B "$build/linux" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVALDRITH_TESTS=OFF \
    -DVALDRITH_BENCH=OFF >/dev/null
  cmake --build "$build/linux" --target Valdrith_VST3 -j "$jobs" >/dev/null
  linux_bundle="$build/linux/processor/Valdrith_artefacts/Release/VST3/Valdrith.vst3"
fi
cmake -S "$root/tests/windows" -B "$build/smoke-host-linux" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build/smoke-host-linux" -j "$jobs" >/dev/null
linux_host="$build/smoke-host-linux/ValdrithSmokeHost_artefacts/Release/valdrith-smoke-host"
work="$(mktemp -d "$build/check.XXXXXX")"
trap 'WINEPREFIX="$work/prefix" wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
# HOME keeps the Linux module's data folders (~/.config/Tollbrook) out of the user's own.
HOME="$work/home" "$linux_host" render "$linux_bundle" "$work/linux" || failed=1

echo "--- Wine"
export WINEPREFIX="$work/prefix" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
wineboot -i >/dev/null 2>&1
wineserver -w
user_dir="$(find "$WINEPREFIX/drive_c/users" -mindepth 1 -maxdepth 1 -type d ! -name Public | head -n 1)"
app_data="$user_dir/AppData/Roaming"
[ -d "$app_data" ] || { echo "FAIL the Wine prefix has no $app_data"; exit 1; }
mkdir -p "$app_data/Tollbrook/Valdrith/Presets"
cp "$preset" "$app_data/Tollbrook/Valdrith/Presets/"
win() { wine "$host" "$@"; }
win check "$(winepath -w "$bundle")" "$(winepath -w "$preset")" || failed=1
if [ -f "$app_data/Tollbrook/Valdrith/Settings.json" ]; then
  echo "ok   the module created Tollbrook\\Valdrith\\Settings.json in the application-data folder"
else
  fail "no Settings.json in $app_data/Tollbrook/Valdrith"
fi

echo "--- Windows audio against Linux"
win render "$(winepath -w "$bundle")" "$(winepath -w "$work/windows")" || failed=1
"$linux_host" compare "$work/linux" "$work/windows" || failed=1

echo "--- editor"
if [ "${VALDRITH_WIN_EDITOR_CHECK:-1}" = 0 ]; then
  echo "skipped (VALDRITH_WIN_EDITOR_CHECK=0)"
else
  # JUCE 7.0.5 crashes closing a window when Wine has no display (its DXGI factory is then missing), so the
  # whole run uses Xvfb: no Wine process may be left from before (winepath too starts the server).
  win_bundle="$(winepath -w "$bundle")"
  wineserver -k 2>/dev/null || true
  wineserver -w
  xvfb-run -a -s "-screen 0 1280x1024x24" bash -c 'wine "$0" editor "$1"; rc=$?; wineserver -w; exit $rc' \
    "$host" "$win_bundle" || failed=1
fi

if [ "$failed" = 0 ]; then echo "Windows checks passed"; else echo "Windows checks FAILED"; fi
exit "$failed"
