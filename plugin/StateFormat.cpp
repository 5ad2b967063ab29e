#include "StateFormat.h"

#include "PluginProcessor.h"

#include <array>
#include <cfloat>
#include <charconv>
#include <cstdint>
#include <string>

namespace
{
constexpr juce::uint32 kXmlBlockMagic = 0x21324356; // "VC2!" as written by copyXmlToBinary
constexpr const char* kTagName = "MYPLUGINSETTINGS";

// The XML parser descends recursively into nested elements, so a hostile block
// of a few hundred kilobytes of "<a>" would overflow the host's stack. Our
// element has no children; text with more tags than this is not a block of
// ours and counts as malformed.
constexpr int kMaxTagsInText = 1000;

// In saving and restoring order, which is the host's parameter order.
std::array<juce::RangedAudioParameter*, 5> settingsOf (const QuillmarAudioProcessor& processor)
{
    return { processor.enableParam, processor.mainParam, processor.senseParam,
             processor.amountParam, processor.sideChainParam };
}

bool isDigit (char c) { return c >= '0' && c <= '9'; }

size_t skipDigits (const std::string& s, size_t i)
{
    while (i < s.size() && isDigit (s[i]))
        ++i;
    return i;
}

// The framework steps through text assuming complete UTF-8 sequences: a lead
// byte just before the end makes it step over the terminating zero and read
// past the text. Text that is not UTF-8 counts as malformed. The text ends at
// its first zero byte, as the framework's strings do.
bool isUtf8 (const char* text, size_t numBytes)
{
    for (size_t i = 0; i < numBytes && text[i] != 0;)
    {
        const auto lead = (uint8_t) text[i];
        const int numFollowing = lead < 0x80                  ? 0
                               : lead >= 0xc2 && lead <= 0xdf ? 1
                               : lead >= 0xe0 && lead <= 0xef ? 2
                               : lead >= 0xf0 && lead <= 0xf4 ? 3
                                                              : -1;
        if (numFollowing < 0 || numBytes - i <= (size_t) numFollowing)
            return false;

        for (int k = 1; k <= numFollowing; ++k)
            if (((uint8_t) text[i + (size_t) k] & 0xc0) != 0x80)
                return false;

        i += 1 + (size_t) numFollowing;
    }
    return true;
}

// The parser expands an entity a document type declares by calling itself,
// without a limit: one entity defined in terms of itself overflows the host's
// stack; and it reads past the end of its text when a character reference in
// element content expands into markup. A block we write holds neither a
// document type, an entity declaration nor any reference (its values are plain
// numbers), so text with any of them counts as malformed.
bool holdsEntities (const juce::String& text)
{
    return text.contains ("<!DOCTYPE") || text.contains ("<!ENTITY") || text.containsChar ('&');
}

bool hasTooManyTags (const juce::String& text)
{
    int tags = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p == '<' && ++tags > kMaxTagsInText)
            return true;
    return false;
}

// The current value of a parameter as a restore's fallback: the switch as
// exactly 0 or 1, the others as stored.
double currentValueOf (const QuillmarAudioProcessor& processor, juce::RangedAudioParameter* param)
{
    if (param == processor.enableParam)
        return processor.enableParam->get() ? 1.0 : 0.0;
    return (double) param->getValue();
}
} // namespace

double readLeadingNumber (const juce::String& text)
{
    const auto s = text.toStdString();
    size_t i = 0;
    while (i < s.size() && juce::CharacterFunctions::isWhitespace (s[i]))
        ++i;

    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';

    const auto mantissaStart = i;
    const auto integerEnd = skipDigits (s, mantissaStart);
    const bool hasPoint = integerEnd < s.size() && s[integerEnd] == '.';
    const auto mantissaEnd = hasPoint ? skipDigits (s, integerEnd + 1) : integerEnd;
    const auto numDigits = mantissaEnd - mantissaStart - (hasPoint ? 1 : 0);
    if (numDigits == 0)
        return 0.0;

    auto end = mantissaEnd;
    long exponent = 0;
    if (end < s.size() && (s[end] == 'e' || s[end] == 'E'))
    {
        auto e = end + 1;
        const bool exponentNegative = e < s.size() && s[e] == '-';
        if (e < s.size() && (s[e] == '+' || s[e] == '-'))
            ++e;
        const auto exponentEnd = skipDigits (s, e);
        if (exponentEnd > e)
        {
            end = exponentEnd;
            for (auto d = e; d < exponentEnd && exponent < 100000; ++d)
                exponent = exponent * 10 + (s[d] - '0');
            exponent = exponentNegative ? -exponent : exponent;
        }
    }

    // Only the characters matched above reach the conversion, so it never sees
    // a spelling of infinity or NaN; it is also independent of the C locale.
    double value = 0.0;
    if (std::from_chars (s.data() + mantissaStart, s.data() + end, value).ec == std::errc::result_out_of_range)
    {
        // Beyond a double's range: the decimal exponent of the first
        // significant digit tells whether it is too large or too small.
        auto first = mantissaStart;
        while (first < mantissaEnd && (s[first] == '0' || s[first] == '.'))
            ++first;
        const auto position = first < integerEnd ? (long) (integerEnd - first) - 1
                                                  : -(long) (first - integerEnd);
        value = position + exponent >= 0 ? DBL_MAX : 0.0;
    }
    return negative ? -value : value;
}

void writeSettingsState (const QuillmarAudioProcessor& processor, juce::MemoryBlock& destination)
{
    juce::XmlElement xml (kTagName);
    for (auto* param : settingsOf (processor))
    {
        if (param == processor.enableParam)
            xml.setAttribute (param->getParameterID(), processor.enableParam->get() ? 1 : 0);
        else
            xml.setAttribute (param->getParameterID(), (double) param->getValue());
    }
    juce::AudioProcessor::copyXmlToBinary (xml, destination);
}

void restoreSettingsState (QuillmarAudioProcessor& processor, const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return;

    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != kXmlBlockMagic)
        return;

    const auto length = (juce::int32) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (length <= 0)
        return;

    const auto textSize = juce::jmin (length, sizeInBytes - 8);
    if (! isUtf8 (bytes + 8, (size_t) textSize))
        return;

    const auto text = juce::String::fromUTF8 (bytes + 8, textSize);
    if (holdsEntities (text) || hasTooManyTags (text))
        return;

    const auto xml = juce::parseXML (text);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (kTagName))
        return;

    for (auto* param : settingsOf (processor))
    {
        const auto& id = param->getParameterID();
        auto value = xml->hasAttribute (id) ? readLeadingNumber (xml->getStringAttribute (id))
                                            : currentValueOf (processor, param);

        // The float parameters would clamp by themselves, but the switch
        // stores whatever it is given; limited here, none leaves 0..1.
        value = juce::jlimit (0.0, 1.0, value);
        param->setValueNotifyingHost ((float) value);
    }
}
