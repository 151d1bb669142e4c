-- Reopens the saved session: the parameters set before saving are back and the output is still reverberated;
-- saves the reopened state as the snapshot "reloaded" so the caller can read the plug-in's state from it.
-- arguments: <common.lua> <session folder>
local t = dofile (arg[1])
local folder = arg[2]
local settings = { Dry = 0.75, Wet = 1.0, Decay = 0.55, LateSize = 0.65, HighCut = 0.7, Modulate = 0.35 }

t.start_engine ()
local session = load_session (folder, "valdrith")
if session == nil then t.fail ("could not load the session") end
local track = t.find_track (session, "Verb")
local verb = track:nth_plugin (0)
local probe = track:nth_plugin (1)
t.check (not verb:isnil () and verb:display_name () == "Valdrith", "Valdrith is back on the track")
t.check (not probe:isnil (), "the probe is back on the track")
t.check_params (verb, settings, "after reload")

print ("reverb after reload:")
t.check_reverberated (t.measure (probe, 3, 3), "after reload")

session:save_state ("reloaded", false, false, false, false, false)
close_session ()
print ("reloaded state saved")
