#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// Reads the framework's binary XML wrapper (magic "VC2!", the text length as 32-bit little-endian, the text,
// a zero byte) as the framework's reader does, with two guards for bytes from outside:
// - text that is not valid UTF-8 is read as Windows-1252, as the framework reads text files (the XML parser
//   reads past the end of a broken UTF-8 sequence);
// - text with a processing instruction ("<?") after the root element has begun is refused (the XML parser
//   loops for ever on one that is followed by character data);
// - text that ends inside a character reference ("&#12") is refused (the parser reads past its end).
// Returns nothing when the block is refused.
std::unique_ptr<juce::XmlElement> xmlFromStateBlock(const void* data, int size);
