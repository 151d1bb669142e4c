#pragma once

// Maps a normalised parameter value (0..1, used unclamped) of parameter `index` (0 Dry .. 16 Freeze) to the
// real value the engine works with: dB, seconds, Hz, size factors, a stage count, a mode or a flag. Indices
// outside 0..16 give 0. Stateless; safe on any thread.
double toRealValue(double normalised, int index);
