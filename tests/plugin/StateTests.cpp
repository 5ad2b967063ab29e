/*
 * Tests the saving and restoring of the processor's five parameters. A save must give a fixed
 * binary wrapping around one XML element with five attributes. A restore must read that element
 * back under set rules for letter case, the Enable threshold, clamping, snapping to a thousandth,
 * missing attributes and malformed input. NotificationRecorder captures the listener calls a
 * restore sends, valuesOf and setDistinctValues give each test a known before and after, and the
 * block builders from StateBlocks.h make the inputs. The last tests pin the XML parser's reading
 * of text, and readLeadingNumber, which turns attribute text into numbers.
 */
#include <plugin/PluginProcessor.h>
#include <plugin/StateFormat.h>

#include "StateBlocks.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace
{
using namespace quillmar::test;

// The declaration every saved text starts with; the save test expects the settings element
// directly after it.
constexpr const char* kHeader = kXmlHeader;

// Every notification a restore sends, in order: parameter index and value.
struct NotificationRecorder : juce::AudioProcessorParameter::Listener
{
    // Registers on every parameter at construction and unregisters in the destructor, so each test
    // declares it after the processor it watches and it goes out of scope first.
    explicit NotificationRecorder (QuillmarAudioProcessor& p) : processor (p)
    {
        for (auto* param : processor.getParameters())
            param->addListener (this);
    }

    ~NotificationRecorder() override
    {
        for (auto* param : processor.getParameters())
            param->removeListener (this);
    }

    void parameterValueChanged (int index, float value) override { seen.emplace_back (index, value); }
    // Gestures are ignored; only value changes are recorded.
    void parameterGestureChanged (int, bool) override {}

    // Only the parameter indices of seen, keeping their order and any repeats, as in the
    // twice-restored test's 0 to 4 followed by 0 to 4 again.
    std::vector<int> indices() const
    {
        std::vector<int> result;
        for (auto& [index, value] : seen)
            result.push_back (index);
        return result;
    }

    QuillmarAudioProcessor& processor;
    std::vector<std::pair<int, float>> seen;
};

// Normalised values in getParameters() order, which the tests take as Enable, Main, Sense, Amount,
// SideChain: index 0 is Enable and index 2 takes dbSense.
std::vector<float> valuesOf (const QuillmarAudioProcessor& processor)
{
    std::vector<float> values;
    for (auto* p : processor.getParameters())
        values.push_back (p->getValue());
    return values;
}

// Passes the whole block, its size narrowed to int as setStateInformation takes it.
void restore (QuillmarAudioProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), (int) block.getSize());
}

// Non-default values everywhere, so a restore that changes nothing shows.
void setDistinctValues (QuillmarAudioProcessor& processor)
{
    // Enable goes to 0 because its default is 1; the other four differ from their defaults of 0.5,
    // 0, 1 and 0, and each is a whole number of thousandths, the grid a restore snaps to.
    processor.enableParam->setValueNotifyingHost (0.0f);
    processor.mainParam->setValueNotifyingHost (0.123f);
    processor.senseParam->setValueNotifyingHost (0.456f);
    processor.amountParam->setValueNotifyingHost (0.789f);
    processor.sideChainParam->setValueNotifyingHost (0.321f);
}

TEST (StateSave, WritesTheFiveAttributesInTheBinaryXmlWrapping)
{
    QuillmarAudioProcessor processor;
    juce::MemoryBlock block;
    // Stale bytes first: the checks below find the leading bytes at offset 0 and a length matching
    // the whole block, so the save must replace the block's contents, not append to them.
    block.append ("stale", 5);
    processor.getStateInformation (block);

    const auto* bytes = static_cast<const unsigned char*> (block.getData());
    ASSERT_GT (block.getSize(), 9u);
    // Layout checked: four fixed leading bytes, a little-endian length at offset 4, the text from
    // offset 8 and a zero byte last. For a 120-byte block the length field must read 111, the
    // text's size without that zero.
    EXPECT_EQ (std::vector<unsigned char> (bytes, bytes + 4), (std::vector<unsigned char> { 0x56, 0x43, 0x32, 0x21 }));
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes + 8), (int) block.getSize() - 9);
    // The defaults as written: Enable as the bare digit 1, and the floats with a decimal point
    // even when whole, as 0.0 and 1.0 show.
    EXPECT_EQ (text, juce::String (kHeader)
                         + "<MYPLUGINSETTINGS dbEnable=\"1\" dbMain=\"0.5\" dbSense=\"0.0\" dbAmount=\"1.0\" dbSideChain=\"0.0\"/>");
}

TEST (StateSave, EnableIsWrittenAsOneOrZeroAndFloatsReadBackExactly)
{
    QuillmarAudioProcessor processor;
    setDistinctValues (processor);
    // Enable at 0.7 must be saved as 1, and later at 0.49 as 0, so the save writes the switched
    // state, not the raw number.
    processor.enableParam->setValueNotifyingHost (0.7f);

    juce::MemoryBlock block;
    processor.getStateInformation (block);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("dbEnable"), "1");
    // Reading the double back and narrowing it to float must give the exact stored value, so the
    // written text carries enough digits for each float.
    EXPECT_EQ ((float) xml->getDoubleAttribute ("dbMain"), processor.mainParam->get());
    EXPECT_EQ ((float) xml->getDoubleAttribute ("dbSideChain"), processor.sideChainParam->get());

    processor.enableParam->setValueNotifyingHost (0.49f);
    processor.getStateInformation (block);
    EXPECT_EQ (juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize())
                   ->getStringAttribute ("dbEnable"), "0");
}

TEST (StateRestore, AFreshInstanceReopensWithItsDefaults)
{
    QuillmarAudioProcessor saved, reopened;
    setDistinctValues (reopened);

    juce::MemoryBlock block;
    saved.getStateInformation (block);
    restore (reopened, block);
    // The reopened instance held distinct values, so each default here proves the restore wrote it
    // rather than left it alone.
    EXPECT_EQ (valuesOf (reopened), (std::vector<float> { 1.0f, 0.5f, 0.0f, 1.0f, 0.0f }));
}

TEST (StateRestore, ChangedValuesSurviveAReopen)
{
    QuillmarAudioProcessor saved, reopened;
    setDistinctValues (saved);

    juce::MemoryBlock block;
    saved.getStateInformation (block);
    restore (reopened, block);
    EXPECT_EQ (valuesOf (reopened), valuesOf (saved));
}

TEST (StateRestore, TagMatchesInAnyLetterCase)
{
    // The element's tag is compared without regard to letter case, unlike the attribute names.
    for (auto tag : { "mypluginsettings", "MyPluginSettings" })
    {
        QuillmarAudioProcessor processor;
        restore (processor, settingsBlock ("dbMain=\"0.25\"", tag));
        EXPECT_FLOAT_EQ (processor.mainParam->get(), 0.25f) << tag;
    }
}

TEST (StateRestore, AttributeNamesMatchOnlyInTheirOwnCase)
{
    QuillmarAudioProcessor processor;
    processor.mainParam->setValueNotifyingHost (0.3f);
    NotificationRecorder recorder (processor);

    // Neither spelling matches dbMain, so Main keeps 0.3, yet all five parameters are still
    // notified in index order, index 1 with its kept value.
    restore (processor, settingsBlock ("DBMAIN=\"0.9\" dbmain=\"0.8\""));

    EXPECT_FLOAT_EQ (processor.mainParam->get(), 0.3f);
    ASSERT_EQ (recorder.indices(), (std::vector<int> { 0, 1, 2, 3, 4 }));
    EXPECT_FLOAT_EQ (recorder.seen[1].second, 0.3f);
}

TEST (StateRestore, EnableFollowsTheHalfwayRuleAndKeepsItsStateWhenMissing)
{
    struct Case { bool before; const char* attributes; bool after; };
    // Values of 0.5 and above set Enable, lower ones clear it, a missing attribute keeps the prior
    // state, and "yes", which reads as the number 0, clears it.
    const Case cases[] = {
        { false, "dbEnable=\"0.7\"", true },
        { true, "dbEnable=\"0\"", false },
        { true, "dbEnable=\"0.49\"", false },
        { true, "", true },
        { false, "", false },
        { true, "dbEnable=\"yes\"", false },
    };
    for (const auto& c : cases)
    {
        QuillmarAudioProcessor processor;
        processor.enableParam->setValueNotifyingHost (c.before ? 1.0f : 0.0f);
        restore (processor, settingsBlock (c.attributes));
        EXPECT_EQ (processor.enableParam->get(), c.after) << c.attributes << " from " << c.before;
    }
}

TEST (StateRestore, FloatValuesAreClampedAndSnappedToAThousandth)
{
    struct Case { const char* text; float stored; };
    // Traces: 1.5 clamps to 1 and -3 to 0; 0.1234 snaps to 0.123; 0.9996 snaps up to 1.000; 1e-9
    // snaps to 0.
    const Case cases[] = { { "1.5", 1.0f }, { "-3", 0.0f }, { "0.1234", 0.123f }, { "0.9996", 1.0f }, { "1e-9", 0.0f } };
    for (const auto& c : cases)
    {
        QuillmarAudioProcessor processor;
        restore (processor, settingsBlock (std::string ("dbMain=\"") + c.text + "\""));
        EXPECT_FLOAT_EQ (processor.mainParam->get(), c.stored) << c.text;
    }
}

TEST (StateRestore, MissingAttributesKeepTheirValuesAndAreStillNotified)
{
    QuillmarAudioProcessor processor;
    setDistinctValues (processor);
    const auto before = valuesOf (processor);
    NotificationRecorder recorder (processor);

    // Only dbSense is present and unknown is ignored, so index 2 becomes 0.5 while the rest keep
    // their distinct values, each still reported with its current value.
    restore (processor, settingsBlock ("dbSense=\"0.5\" unknown=\"7\""));

    auto expected = before;
    expected[2] = 0.5f;
    EXPECT_EQ (valuesOf (processor), expected);
    ASSERT_EQ (recorder.indices(), (std::vector<int> { 0, 1, 2, 3, 4 }));
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_FLOAT_EQ (recorder.seen[i].second, expected[i]) << i;
}

TEST (StateRestore, TheSameBlockTwiceNotifiesAllFiveBothTimes)
{
    QuillmarAudioProcessor saved, processor;
    juce::MemoryBlock block;
    saved.getStateInformation (block);
    NotificationRecorder recorder (processor);

    restore (processor, block);
    restore (processor, block);
    // A restore notifies all five even when nothing changes, so the second identical restore
    // repeats the full 0 to 4 sequence.
    EXPECT_EQ (recorder.indices(), (std::vector<int> { 0, 1, 2, 3, 4, 0, 1, 2, 3, 4 }));
}

TEST (StateRestore, ALengthBeyondTheDataIsCutToTheData)
{
    const std::string text = kHeader + std::string ("<MYPLUGINSETTINGS dbMain=\"0.2\"/>");
    QuillmarAudioProcessor processor;
    // The block's length field claims 100000 bytes, far past the text; only the bytes actually
    // there are read, so dbMain still arrives as 0.2.
    restore (processor, blockWithLength (text, 100000));
    EXPECT_FLOAT_EQ (processor.mainParam->get(), 0.2f);
}

TEST (StateRestore, MalformedBlocksChangeNothingAndNotifyNothing)
{
    // Each named malformed block must leave every value as set and send no notification at all,
    // not even the all-five sequence a good block sends.
    for (const auto& [name, block] : malformedBlocks())
    {
        QuillmarAudioProcessor processor;
        setDistinctValues (processor);
        const auto before = valuesOf (processor);
        NotificationRecorder recorder (processor);

        restore (processor, block);
        EXPECT_EQ (valuesOf (processor), before) << name;
        EXPECT_TRUE (recorder.seen.empty()) << name;
    }

    QuillmarAudioProcessor processor;
    NotificationRecorder recorder (processor);
    // A null pointer with a non-zero size must likewise do nothing.
    processor.setStateInformation (nullptr, 100);
    EXPECT_TRUE (recorder.seen.empty());
}

TEST (StateRestore, TextAfterAProcessingInstructionInsideTheElementIsRead)
{
    // Once sent the framework's XML parser round in circles for ever.
    QuillmarAudioProcessor processor;
    // The restore must return and still read dbMain, whatever the instruction and text inside the
    // element.
    restore (processor, blockOf (kHeader + std::string ("<MYPLUGINSETTINGS dbMain=\"0.9\"><?pi?>text</MYPLUGINSETTINGS>")));
    EXPECT_FLOAT_EQ (processor.mainParam->get(), 0.9f);
}

TEST (StateXmlParser, KeepsTheWhiteSpaceAroundACommentInText)
{
    // The cure for the loop above must leave the parser's reading of other
    // text as it was: the white space before a comment belongs to the text.
    const auto xml = juce::parseXML ("<a> <!--c--> b</a>");
    ASSERT_NE (xml, nullptr);
    // Two spaces: the one before the comment and the one that starts " b" both stay in the
    // sub-text.
    EXPECT_EQ (xml->getAllSubText(), juce::String ("  b"));
}

TEST (StateRestore, NonNumbersAndNonFiniteSpellingsReadAsZero)
{
    QuillmarAudioProcessor processor;
    processor.mainParam->setValueNotifyingHost (0.5f);
    // Trace: nan, inf, -inf and NaN read as 0, so Enable clears and Main drops from 0.5 to 0; 1e39
    // is finite as a double and clamps Sense to 1.
    restore (processor, settingsBlock ("dbEnable=\"nan\" dbMain=\"inf\" dbSense=\"1e39\" dbAmount=\"-inf\" dbSideChain=\"NaN\""));

    for (auto v : valuesOf (processor))
        EXPECT_TRUE (std::isfinite (v) && v >= 0.0f && v <= 1.0f) << v;
    EXPECT_FALSE (processor.enableParam->get());
    EXPECT_EQ (processor.mainParam->get(), 0.0f);
    EXPECT_EQ (processor.senseParam->get(), 1.0f);
}

TEST (StateRestore, AnEnableValueBeyondOneIsKeptInRange)
{
    QuillmarAudioProcessor processor;
    restore (processor, settingsBlock ("dbEnable=\"1e39\""));
    // Enable's raw value is clamped too: 1e39 stores 1 and -7 stores 0.
    EXPECT_EQ (processor.getParameters()[0]->getValue(), 1.0f);
    restore (processor, settingsBlock ("dbEnable=\"-7\""));
    EXPECT_EQ (processor.getParameters()[0]->getValue(), 0.0f);
}

TEST (StateNumbers, ReadsTheLeadingNumberOnly)
{
    // Reading stops at the first character that cannot continue a number, so "7,5" gives 7 and
    // "0x10" gives 0; a dangling exponent as in "1e" is dropped; text with no digit, and nan or
    // inf spellings, give 0; overflow saturates to plus or minus DBL_MAX and underflow gives 0.
    const std::pair<const char*, double> cases[] = {
        { "0.7", 0.7 }, { "  0.25", 0.25 }, { "+0.5", 0.5 }, { "-3", -3.0 }, { ".5", 0.5 },
        { "5.", 5.0 }, { "1e-1", 0.1 }, { "2E+2", 200.0 }, { "0.3abc", 0.3 }, { "1e", 1.0 },
        { "1e+", 1.0 }, { "7,5", 7.0 }, { "0x10", 0.0 }, { "", 0.0 }, { "   ", 0.0 }, { "-", 0.0 },
        { ".", 0.0 }, { "-.e5", 0.0 }, { "abc", 0.0 }, { "nan", 0.0 }, { "NaN", 0.0 }, { "-nan", 0.0 },
        { "inf", 0.0 }, { "-inf", 0.0 }, { "infinity", 0.0 }, { "1e400", DBL_MAX }, { "-1e400", -DBL_MAX },
        { "1e-400", 0.0 }, { "0.0000001e-400", 0.0 }, { "12345e99999999999999", DBL_MAX },
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ (readLeadingNumber (text), expected) << '"' << text << '"';

    // A 1 after 400 zeros of fraction lies below the smallest double and reads as 0.
    const auto longFraction = "0." + std::string (400, '0') + "1";
    EXPECT_EQ (readLeadingNumber (longFraction), 0.0);
    // A 1 followed by 400 zeros overflows and saturates to DBL_MAX.
    EXPECT_EQ (readLeadingNumber ("1" + std::string (400, '0')), DBL_MAX);
}
} // namespace
