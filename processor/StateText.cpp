#include "processor/StateText.h"

#include <algorithm>

namespace
{
constexpr juce::uint32 xmlMagic = 0x21324356; // "VC2!"

bool hasInstructionInsideRoot(const juce::String& text)
{
    // The parser takes the first "<" that opens neither an instruction nor a declaration or comment as the
    // root's start tag, whatever follows it; the prolog before it may hold instructions.
    for (int i = text.indexOfChar('<'); i >= 0; i = text.indexOfChar(i + 1, '<'))
        if (text[i + 1] != '?' && text[i + 1] != '!')
            return text.indexOf(i, "<?") >= 0;
    return false;
}

// A text that ends inside a character reference ("&#12", "&#x1F"): the parser's reference reader steps over
// the character that stopped it, here the end of the text, and reads on past it.
bool endsInsideCharacterReference(const juce::String& text)
{
    const int ampersand = text.lastIndexOfChar('&');
    if (ampersand < 0 || text[ampersand + 1] != '#')
        return false;
    for (int i = ampersand + 2; i < text.length(); ++i)
        if (!juce::CharacterFunctions::isLetterOrDigit(text[i]))
            return false;
    return true;
}
} // namespace

std::unique_ptr<juce::XmlElement> xmlFromStateBlock(const void* data, int size)
{
    if (data == nullptr || size <= 8 || juce::ByteOrder::littleEndianInt(data) != xmlMagic)
        return {};
    const auto length =
        static_cast<int>(juce::ByteOrder::littleEndianInt(static_cast<const char*>(data) + 4));
    if (length <= 0)
        return {};
    const char* bytes = static_cast<const char*>(data) + 8;
    const int textSize = std::min(size - 8, length);
    const juce::String text = juce::CharPointer_UTF8::isValidString(bytes, textSize)
                                  ? juce::String::fromUTF8(bytes, textSize)
                                  : juce::String::createStringFromData(bytes, textSize);
    if (hasInstructionInsideRoot(text) || endsInsideCharacterReference(text))
        return {};
    return juce::parseXML(text);
}
