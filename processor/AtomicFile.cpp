#include "processor/AtomicFile.h"

#include <cstdio>

namespace
{
// A hidden sibling with a random part, so that two writers of one target never share a temporary file.
juce::File freshTemporarySibling(const juce::File& target)
{
    juce::Random random;
    for (;;)
    {
        const auto candidate = target.getSiblingFile("." + target.getFileName() + "." +
                                                     juce::String::toHexString(random.nextInt64()) + ".tmp");
        if (!candidate.exists())
            return candidate;
    }
}

bool writeWhole(const juce::File& file, const juce::MemoryBlock& data)
{
    {
        // Unbuffered, so that a short write (a disk filling up, a size limit) shows in write()'s result:
        // the buffered stream's flush drops it without a word.
        juce::FileOutputStream out(file, 0);
        if (out.failedToOpen())
            return false;
        if (data.getSize() > 0 && !out.write(data.getData(), data.getSize()))
            return false;
        // flush() also syncs the file to disk, so that a rename never publishes unwritten blocks.
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    return file.getSize() == static_cast<juce::int64>(data.getSize());
}

bool renameOver(const juce::File& from, const juce::File& to)
{
#if JUCE_WINDOWS
    return from.replaceFileIn(to);
#else
    // rename() itself: the framework's move falls back to a plain copy, which could leave a partial target.
    return std::rename(from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) == 0;
#endif
}
} // namespace

bool writeFileAtomically(const juce::File& target, const juce::MemoryBlock& data)
{
    if (target.isDirectory() || !target.getParentDirectory().isDirectory())
        return false;

    const auto temporary = freshTemporarySibling(target);
    if (writeWhole(temporary, data) && renameOver(temporary, target))
        return true;

    temporary.deleteFile();
    return false;
}
