#!/usr/bin/env bash
# Installs what Valdrith needs on Debian 12, builds it in Release and installs the VST3 bundle into ~/.vst3
# together with the factory presets (an existing preset of the same name is kept).
#   tools/setup.sh              everything
#   tools/setup.sh --deps-only  only the Debian packages
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
mapfile -t packages < <(grep -v '^\s*#' "$here/apt-packages.txt" | grep -v '^\s*$')
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${packages[@]}" >/dev/null
[ "${1:-}" = "--deps-only" ] && exit 0

cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$root/build" -j "$(nproc)"

bundle=$(find "$root/build" -type d -name 'Valdrith.vst3' -path '*VST3*' | head -n 1)
if [ -n "$bundle" ]; then
  mkdir -p "$HOME/.vst3"
  rm -rf "$HOME/.vst3/Valdrith.vst3"
  cp -r "$bundle" "$HOME/.vst3/"
  echo "Installed $HOME/.vst3/Valdrith.vst3"
fi
if [ -d "$root/presets" ] && compgen -G "$root/presets/*.xml" >/dev/null; then
  # JUCE reads application data from ~/.config on Linux whatever XDG_CONFIG_HOME says.
  presets="$HOME/.config/Tollbrook/Valdrith/Presets"
  mkdir -p "$presets"
  cp -n "$root"/presets/*.xml "$presets/"
  echo "Factory presets in $presets"
fi
