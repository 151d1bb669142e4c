-- Shared by the Ardour session scripts: engine set-up on the Dummy backend, the probe behind Valdrith, checks.
io.stdout:setvbuf ("no")

local M = {}

M.identifiers = { "Dry", "Wet", "Decay", "Diffuse", "EarlySize", "LateSize", "LowCut", "HighCut", "Modulate",
	"ModRate", "Lows", "Highs", "Stages", "Shimmer", "Stereo", "Saturate", "Freeze" }

function M.fail (message)
	error ("FAIL: " .. message, 0)
end

function M.check (condition, message)
	if not condition then M.fail (message) end
	print ("ok: " .. message)
end

-- The Dummy backend's "Impulses" input: sparse clicks, so a dry signal is silent almost all the time while a
-- reverb fills the gaps.
function M.start_engine ()
	local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
	if backend:isnil () then M.fail ("the Dummy backend is not available (hide-dummy-backend?)") end
	backend:set_device_name ("Impulses")
	backend:set_sample_rate (48000)
	backend:set_buffer_size (512)
	if AudioEngine:start (false) ~= 0 or not AudioEngine:running () then M.fail ("the audio engine did not start") end
end

-- Probe statistics over `seconds` of live processing, one record per output channel.
function M.measure (probe, epoch, seconds)
	local shm = probe:to_insert ():plugin (0):to_luaproc ():shmem ()
	ARDOUR.LuaAPI.set_processor_param (probe, 0, epoch)
	sleep (seconds)
	local floats = shm:to_float (8):array ()
	local result = {}
	for c = 0, 1 do
		local r = {
			samples = shm:atomic_get_int (1 + 3 * c),
			above = shm:atomic_get_int (2 + 3 * c),
			bad = shm:atomic_get_int (3 + 3 * c),
			energy = floats[1 + 2 * c],
			peak = floats[2 + 2 * c],
		}
		r.fraction = r.above / math.max (r.samples, 1)
		print (string.format ("  channel %d: %d samples, %d above -80 dBFS (%.4f), %d non-finite, energy %g, peak %g",
			c, r.samples, r.above, r.fraction, r.bad, r.energy, r.peak))
		result[c + 1] = r
	end
	if shm:atomic_get_int (0) ~= epoch then M.fail ("the probe did not run") end
	return result
end

-- The output must be the reverberated signal: finite, not silent, and sounding between the clicks.
function M.check_reverberated (stats, what)
	for c = 1, 2 do
		local r = stats[c]
		M.check (r.samples > 48000, what .. ": channel " .. c .. " processed audio")
		M.check (r.bad == 0, what .. ": channel " .. c .. " has no NaN or infinity")
		M.check (r.energy > 1e-3 and r.peak > 1e-3, what .. ": channel " .. c .. " is not silent")
		M.check (r.fraction > 0.5, what .. ": channel " .. c .. " sounds between the clicks (reverb tail)")
	end
end

function M.find_track (session, name)
	local route = session:route_by_name (name)
	if route:isnil () then M.fail ("no track " .. name) end
	return route
end

function M.param (proc, index)
	local value, ok = ARDOUR.LuaAPI.get_processor_param (proc, index, true)
	return value
end

function M.check_params (proc, expected, what)
	for i, id in ipairs (M.identifiers) do
		local want = expected[id]
		if want ~= nil then
			local got = M.param (proc, i - 1)
			M.check (math.abs (got - want) < 1e-4,
				string.format ("%s: %s is %.4f (expected %.4f)", what, id, got, want))
		end
	end
end

return M
