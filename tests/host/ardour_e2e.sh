#!/usr/bin/env bash
# End-to-end test in Ardour 7, headless through its Lua session tool on the Dummy backend: a stereo track with
# Valdrith, parameters set, live audio reverberated, session saved and reopened with parameters and preset name.
# Everything Ardour and the plug-in write goes to a temporary HOME.
#   ardour_e2e.sh <path of the plug-in's module binary or of Valdrith.vst3>
# Exit 77 (skipped) when Ardour is not installed.
set -euo pipefail

lua_tool=/usr/bin/ardour7-lua
scanner=/usr/lib/ardour7/ardour-vst3-scanner
if [ ! -x "$lua_tool" ] || [ ! -x "$scanner" ]; then
  echo "SKIPPED: Ardour 7 is not installed ($lua_tool, $scanner); apt-get install --no-install-recommends ardour"
  exit 77
fi

here="$(cd "$(dirname "$0")" && pwd)"
bundle="${1:?usage: ardour_e2e.sh <Valdrith.vst3 or its module binary>}"
if [ -f "$bundle" ]; then bundle="$(dirname "$bundle")/../.."; fi # Valdrith.vst3/Contents/<arch>/Valdrith.so
bundle="$(cd "$bundle" && pwd)"
[ -d "$bundle" ] || { echo "FAIL: no bundle at $bundle"; exit 1; }

tmp="$(mktemp -d "${TMPDIR:-/tmp}/valdrith-ardour.XXXXXX")"
trap 'rm -rf "$tmp"' EXIT
export HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/.config" XDG_CACHE_HOME="$tmp/home/.cache"
mkdir -p "$XDG_CONFIG_HOME/ardour7/scripts" "$XDG_CACHE_HOME" "$HOME/.vst3"

# Debian's Ardour hides the Dummy backend, which needs no sound hardware.
cat > "$XDG_CONFIG_HOME/ardour7/config" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
  </Config>
</Ardour>
XML
cp "$here/ardour/valdrith_probe.lua" "$XDG_CONFIG_HOME/ardour7/scripts/"

# The Lua tool only reads the scan cache: install a real copy and scan it. The cache counts as valid only when it
# is newer than the bundle (whole seconds), so the copy is back-dated.
cp -rL "$bundle" "$HOME/.vst3/Valdrith.vst3"
find "$HOME/.vst3/Valdrith.vst3" -exec touch -d '2 minutes ago' {} +
LD_LIBRARY_PATH=/usr/lib/ardour7 "$scanner" -f "$HOME/.vst3/Valdrith.vst3"

# At creation the plug-in starts on this preset (its file is "Basic Reverb.xml", the name inside is "E2E Hall").
presets="$HOME/.config/Tollbrook/Valdrith/Presets"
mkdir -p "$presets"
values=(Dry=1.0 Wet=0.5 Decay=0.3 Diffuse=0.6 EarlySize=0.4 LateSize=0.5 LowCut=0.1 HighCut=0.8 Modulate=0.2
        ModRate=0.25 Lows=1.0 Highs=0.9 Stages=0.3 Shimmer=0.0 Stereo=0.0 Saturate=0.0 Freeze=0.0)
{
  printf '<?xml version="1.0" encoding="UTF-8"?> <Valdrith>'
  for v in "${values[@]}"; do printf '<PARAM id="%s" value="%s"/>' "${v%%=*}" "${v#*=}"; done
  printf '<PresetName>E2E Hall</PresetName></Valdrith>'
} > "$presets/Basic Reverb.xml"

session="$tmp/session"
run_lua() {
  local log="$tmp/$1.log"
  if ! (cd "$tmp" && timeout 120 "$lua_tool" "$here/ardour/$1.lua" "$here/ardour/common.lua" "$session") \
      > "$log" 2>&1; then
    grep -v '^MIDI Clock\|^MTC in' "$log"
    echo "FAIL: $1.lua"
    exit 1
  fi
  grep -v '^MIDI Clock\|^MTC in' "$log"
}

# The plug-in's own state block inside a saved session file: base-64 chunk of Ardour's VST3 element.
preset_name_in() {
  sed -n 's:.*<chunk>\([^<]*\)</chunk>.*:\1:p' "$1" | head -n 1 | base64 -d | grep -ao '<PresetName>[^<]*</PresetName>' \
    | sed 's:</\?PresetName>::g'
}

run_lua create_session
saved_name="$(preset_name_in "$session/valdrith.ardour")"
echo "preset name in the saved session: $saved_name"
[ "$saved_name" = "E2E Hall" ] || { echo "FAIL: the saved session holds preset name '$saved_name'"; exit 1; }

# A fresh instance would now start on another preset (the repository's "Basic Reverb", or none at all), so the
# name after reopening can only come from the session.
rm -f "$presets/Basic Reverb.xml"
if compgen -G "$here/../../presets/*.xml" > /dev/null; then cp "$here"/../../presets/*.xml "$presets/"; fi

run_lua reload_session
reloaded_name="$(preset_name_in "$session/reloaded.ardour")"
echo "preset name after reopening: $reloaded_name"
[ "$reloaded_name" = "E2E Hall" ] || { echo "FAIL: after reopening the preset name is '$reloaded_name'"; exit 1; }
echo "PASSED: Ardour end-to-end"
