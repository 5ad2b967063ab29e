#pragma once

// Processor state blocks in the framework's binary XML wrapping, well formed
// and damaged, shared by every test of a path that hands such a block to the
// processor (in-process, and through the LV2 state interface).

#include <JuceHeader.h>

#include <string>
#include <utility>
#include <vector>

namespace quillmar::test
{
inline constexpr const char* kXmlHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";

// A block with a length field that may disagree with the text actually
// present. The text goes in byte for byte, so it can also be text that is
// not UTF-8.
inline juce::MemoryBlock blockWithLength (const std::string& text, int lengthField)
{
    juce::MemoryOutputStream out;
    out.writeInt ((int) 0x21324356);
    out.writeInt (lengthField);
    out.write (text.data(), text.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}

inline juce::MemoryBlock blockOf (const std::string& text)
{
    return blockWithLength (text, (int) text.size());
}

inline juce::MemoryBlock settingsBlock (const std::string& attributes, const std::string& tag = "MYPLUGINSETTINGS")
{
    return blockOf (kXmlHeader + ("<" + tag + " " + attributes + "/>"));
}

// Blocks the processor must ignore without changing or notifying anything;
// each would set every parameter to 0.9 if it were read.
inline std::vector<std::pair<std::string, juce::MemoryBlock>> malformedBlocks()
{
    const auto valid = settingsBlock ("dbEnable=\"1\" dbMain=\"0.9\" dbSense=\"0.9\" dbAmount=\"0.9\" dbSideChain=\"0.9\"");
    const std::string text (static_cast<const char*> (valid.getData()) + 8);
    const auto sub = [&] (size_t from, size_t n) { return juce::MemoryBlock (static_cast<const char*> (valid.getData()) + from, n); };

    auto wrongMagic = valid;
    static_cast<char*> (wrongMagic.getData())[3] = '?';

    std::string deep = kXmlHeader;
    for (int i = 0; i < 100000; ++i)
        deep += "<MYPLUGINSETTINGS>";

    return {
        { "empty", {} },
        { "magic only", sub (0, 4) },
        { "8 bytes", sub (0, 8) },
        { "wrong magic", wrongMagic },
        { "zero length", blockWithLength (text, 0) },
        { "negative length", blockWithLength (text, -5) },
        { "length beyond a truncated block", blockWithLength (text.substr (0, 12), (int) text.size()) },
        { "not XML", blockOf ("dbMain=0.9") },
        { "no tag name", blockOf ("<>") },
        { "unclosed element", blockOf ("<MYPLUGINSETTINGS dbMain=\"0.9\">") },
        { "wrong tag", settingsBlock ("dbMain=\"0.9\"", "OTHERSETTINGS") },
        { "tag with a prefix", settingsBlock ("dbMain=\"0.9\"", "MYPLUGINSETTINGS2") },
        { "deeply nested elements", blockOf (deep) },
        { "a UTF-8 lead byte at the end", blockOf ("\xc8") },
        { "a UTF-8 lead byte before a zero", blockWithLength ("<MYPLUGINSETTINGS dbMain=\"0.9\"/>\xe2", 200) },
        { "a stray UTF-8 continuation byte", settingsBlock ("dbMain=\"0.9\x80\"") },
        // The parser once expanded the first of these until the stack ran out.
        { "an entity defined by itself", blockOf (kXmlHeader + std::string ("<!DOCTYPE d [<!ENTITY a \"&&a;\">]>")
                                                  + "<MYPLUGINSETTINGS dbMain=\"&a;\"/>") },
        { "an entity", blockOf (kXmlHeader + std::string ("<!DOCTYPE d [<!ENTITY a \"0.9\">]>")
                                + "<MYPLUGINSETTINGS dbMain=\"&a;\"/>") },
        { "a document type", blockOf (kXmlHeader + std::string ("<!DOCTYPE MYPLUGINSETTINGS>")
                                      + "<MYPLUGINSETTINGS dbMain=\"0.9\"/>") },
        { "an entity declaration", blockOf (kXmlHeader + std::string ("<MYPLUGINSETTINGS dbMain=\"0.9\"/>")
                                            + "<!-- <!ENTITY a \"b\"> -->") },
        { "a character reference", settingsBlock ("dbEnable=\"1\" dbMain=\"&#48;.9\" dbSense=\"0.9\" dbAmount=\"0.9\" dbSideChain=\"0.9\"") },
    };
}
} // namespace quillmar::test
