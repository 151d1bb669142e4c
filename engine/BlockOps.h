#pragma once

// Straight single-precision loops over contiguous samples; each does nothing for count <= 0.

// block[k] = gain * block[k].
void scaleBlock(float* block, float gain, int count);

// target[k] = gain * source[k] + target[k]. target and source may be the same or overlapping blocks; the
// elements are then taken in increasing order.
void addScaledBlock(float* target, const float* source, float gain, int count);

// Soft saturation in place: an odd curve with slope 1 at 0 that approaches +-1 as |x| grows.
void saturateBlock(float* block, int count);

// Hard saturation in place: every sample limited to -2..2 (a NaN passes unchanged).
void hardClipBlock(float* block, int count);
