ardour {
	["type"]    = "dsp",
	name        = "Valdrith Probe",
	category    = "Utility",
	license     = "GPL-3.0-or-later",
	author      = "Tollbrook",
	description = [[Passes stereo audio through and counts, per channel, the samples, those above -80 dBFS, the non-finite ones and the energy, for the end-to-end test.]]
}

function dsp_ioconfig ()
	return { { audio_in = 2, audio_out = 2 } }
end

function dsp_params ()
	-- Changing the epoch starts the counts afresh.
	return { { ["type"] = "input", name = "Epoch", min = 0, max = 1000, default = 0, integer = true } }
end

local epoch = -1

function dsp_init (rate)
	-- ints 0..7: epoch, then per channel samples, above, non-finite; floats 8..11: per channel energy, peak
	self:shmem ():allocate (12)
	self:shmem ():clear ()
end

function dsp_run (ins, outs, n_samples)
	local shm = self:shmem ()
	local ctrl = CtrlPorts:array ()
	if ctrl[1] ~= epoch then
		epoch = ctrl[1]
		shm:clear ()
		shm:atomic_set_int (0, math.floor (epoch))
	end
	local floats = shm:to_float (8):array ()
	for c = 1, 2 do
		if ins[c] ~= outs[c] then
			ARDOUR.DSP.copy_vector (outs[c], ins[c], n_samples)
		end
		local a = outs[c]:array ()
		local above, bad, energy, peak = 0, 0, 0, floats[2 * c]
		for i = 1, n_samples do
			local x = a[i]
			if x ~= x or x == math.huge or x == -math.huge then
				bad = bad + 1
			else
				local m = math.abs (x)
				if m > 1e-4 then above = above + 1 end
				if m > peak then peak = m end
				energy = energy + x * x
			end
		end
		local base = 1 + (c - 1) * 3
		shm:atomic_set_int (base, shm:atomic_get_int (base) + n_samples)
		shm:atomic_set_int (base + 1, shm:atomic_get_int (base + 1) + above)
		shm:atomic_set_int (base + 2, shm:atomic_get_int (base + 2) + bad)
		floats[2 * c - 1] = floats[2 * c - 1] + energy
		floats[2 * c] = peak
	end
end
