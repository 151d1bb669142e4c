#pragma once

#include <juce_core/juce_core.h>

// Replaces `target` with `data` so that readers see either the old file whole or the new one whole: the bytes
// go to a temporary file next to the target, are flushed to disk and only then renamed over the target. When
// any step fails the target is left as it was, the temporary file is removed and the result is false.
// The target's folder must exist; nothing is created besides the file itself.
bool writeFileAtomically(const juce::File& target, const juce::MemoryBlock& data);
