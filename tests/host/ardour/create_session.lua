-- Creates the session: a stereo track with Valdrith and the probe behind it; checks the plug-in started on the
-- preset from its data folder, sets parameters, checks the output is reverberated, saves.
-- arguments: <common.lua> <session folder>
local t = dofile (arg[1])
local folder = arg[2]

-- The values of the preset file the test put into the plug-in's presets folder, and those it sets here.
local preset = { Dry = 1.0, Wet = 0.5, Decay = 0.3, Diffuse = 0.6, EarlySize = 0.4, LateSize = 0.5, LowCut = 0.1,
	HighCut = 0.8, Modulate = 0.2, ModRate = 0.25, Lows = 1.0, Highs = 0.9, Stages = 0.3, Shimmer = 0.0,
	Stereo = 0.0, Saturate = 0.0, Freeze = 0.0 }
local settings = { Dry = 0.75, Wet = 1.0, Decay = 0.55, LateSize = 0.65, HighCut = 0.7, Modulate = 0.35 }

t.start_engine ()
local session = create_session (folder, "valdrith", 48000)
if session == nil then t.fail ("could not create the session") end

local tracks = session:new_audio_track (2, 2, nil, 1, "Verb", ARDOUR.PresentationInfo.max_order,
	ARDOUR.TrackMode.Normal, true)
local track = tracks:front ()
track:monitoring_control ():set_value (ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)

local verb = ARDOUR.LuaAPI.new_plugin (session, "Valdrith", ARDOUR.PluginType.VST3, "")
if verb:isnil () then t.fail ("Ardour does not know the Valdrith VST3 (scan cache?)") end
t.check (track:add_processor_by_index (verb, 0, nil, true) == 0, "Valdrith inserted on the stereo track")
local probe = ARDOUR.LuaAPI.new_luaproc (session, "Valdrith Probe")
if probe:isnil () then t.fail ("the probe script was not found") end
t.check (track:add_processor_by_index (probe, 1, nil, true) == 0, "probe inserted after Valdrith")

local plugin = verb:to_insert ():plugin (0)
t.check (plugin:parameter_count () == 18, "17 parameters and Bypass")
for i, id in ipairs (t.identifiers) do
	io.write (plugin:parameter_label (i - 1), i < #t.identifiers and ", " or "\n")
end
t.check_params (verb, preset, "preset at start")

-- Dry only first: this is what the output must not be.
ARDOUR.LuaAPI.set_processor_param (verb, 0, 1.0)
ARDOUR.LuaAPI.set_processor_param (verb, 1, 0.0)
print ("dry only:")
local dry = t.measure (probe, 1, 2)
for c = 1, 2 do
	t.check (dry[c].above > 0 and dry[c].fraction < 0.05, "dry only: channel " .. c .. " is sparse clicks")
end

for i, id in ipairs (t.identifiers) do
	if settings[id] ~= nil then
		t.check (ARDOUR.LuaAPI.set_processor_param (verb, i - 1, settings[id]), "set " .. id)
	end
end
print ("reverb:")
local wet = t.measure (probe, 2, 3)
t.check_reverberated (wet, "reverb")
for c = 1, 2 do
	t.check (wet[c].fraction > 10 * dry[c].fraction, "reverb: channel " .. c .. " differs from the dry signal")
end
t.check_params (verb, settings, "after setting")

session:save_state ("", false, false, false, false, false)
close_session ()
print ("session saved")
