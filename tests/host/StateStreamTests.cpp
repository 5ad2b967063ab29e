// The state as a host keeps it: the whole stream through IComponent, with the
// framework's layers around the processor's block, and streams damaged the way
// project files get damaged. Nothing may crash, allocate by a damaged size
// field, or leave a parameter outside 0..1.

#include "AllocationProbe.h"
#include "ConnectedPlugin.h"
#include "StateStream.h"

#include <JuceHeader.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace quillmar::host;

namespace
{
constexpr const char* kHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";
constexpr size_t kNumParameters = 6; // our five and the framework's bypass

std::string settingsXml (const char* enable, const char* main, const char* sense,
                         const char* amount, const char* sideChain)
{
    return std::string (kHeader) + "<MYPLUGINSETTINGS dbEnable=\"" + enable + "\" dbMain=\"" + main
         + "\" dbSense=\"" + sense + "\" dbAmount=\"" + amount + "\" dbSideChain=\"" + sideChain + "\"/>";
}

const std::vector<double> kDefaults { 1.0, 0.5, 0.0, 1.0, 0.0, 0.0 };

// Small allowance for the framework's own bookkeeping on top of the copies of
// the stream that reading it takes.
size_t allocationAllowance (const Bytes& stream)
{
    return 8 * stream.size() + 256 * 1024;
}

// Far more heap requests than a restore of an intact stream makes (a few
// dozen), and one for each byte: a reader spinning through a damaged count
// takes millions.
size_t allocationCountAllowance (const Bytes& stream)
{
    return stream.size() + 1000;
}

// The private tree with its one property, "Bypass", holding a value written
// byte for byte.
Bytes privateTreeWithValue (const Bytes& value)
{
    const std::string start ("JUCEPrivateData\0\x01\x01" "Bypass", 24);
    Bytes tree (start.begin(), start.end());
    tree.push_back (0);
    tree.insert (tree.end(), value.begin(), value.end());
    tree.push_back (0); // no children
    return tree;
}

class StateStream : public ::testing::Test
{
protected:
    // A stream with non-default values everywhere, as a project would hold.
    Bytes distinctStream() const
    {
        return hostStream (processorBlock (settingsXml ("0", "0.123", "0.456", "0.789", "0.321")), privateTree (false));
    }

    static void expectSane (const std::vector<double>& values, const std::string& what)
    {
        ASSERT_EQ (values.size(), kNumParameters) << what;
        for (auto v : values)
            EXPECT_TRUE (std::isfinite (v) && v >= 0.0 && v <= 1.0) << what << ": " << v;
    }

    // Restores a damaged stream: nothing may crash, allocate beyond the data
    // or spin through a damaged count, and the values must stay in range.
    static std::vector<double> restoreDamaged (const ConnectedPlugin& plugin, const Bytes& stream, const std::string& what)
    {
        resetAllocationProbe();
        plugin.restoreState (stream);
        EXPECT_LE (largestAllocationSinceReset(), allocationAllowance (stream)) << what;
        EXPECT_LE (allocationsSinceReset(), allocationCountAllowance (stream)) << what;
        auto values = plugin.parameterValues();
        expectSane (values, what);
        return values;
    }

    std::vector<double> restoreDamaged (const Bytes& stream, const std::string& what)
    {
        ConnectedPlugin fresh (module);
        return restoreDamaged (fresh, stream, what);
    }

    Vst3Module module;
};

TEST_F (StateStream, SavesTheProcessorBlockInsideTheFrameworkLayers)
{
    ConnectedPlugin plugin (module);
    const auto saved = plugin.saveState();

    const auto expectedBlock = processorBlock (settingsXml ("1", "0.5", "0.0", "1.0", "0.0"));
    EXPECT_EQ (saved, hostStream (expectedBlock, privateTree (false)));

    // The same layers, read field by field where a mismatch would be hard to see.
    ASSERT_GT (saved.size(), StateStreamLayout::chunkStart);
    EXPECT_EQ (readBigEndian32 (saved, 0), 0x56737457u) << "VstW";
    EXPECT_EQ (readBigEndian32 (saved, 16), 0x43636e4bu) << "CcnK";
    EXPECT_EQ (readBigEndian32 (saved, 24), 0x46424368u) << "FBCh";
    EXPECT_EQ (readBigEndian32 (saved, 32), 0x52757a75u) << "Ruzu";
    EXPECT_EQ (readBigEndian32 (saved, 36), 0x00010100u);
    EXPECT_EQ (readBigEndian32 (saved, StateStreamLayout::chunkSizeOffset), saved.size() - StateStreamLayout::chunkStart);
    EXPECT_EQ (readBigEndian32 (saved, StateStreamLayout::bankSizeOffset), saved.size() - 24);
}

TEST_F (StateStream, RestoresIntoAFreshInstanceWithTheSameValues)
{
    ConnectedPlugin original (module);
    ASSERT_EQ (original.restoreState (distinctStream()), Steinberg::kResultOk);
    const auto values = original.parameterValues();
    const std::vector<double> written { 0.0, 0.123, 0.456, 0.789, 0.321, 0.0 };
    ASSERT_EQ (values.size(), written.size());
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_NEAR (values[i], written[i], 1.0e-6) << i;

    const auto saved = original.saveState();
    ConnectedPlugin reopened (module);
    ASSERT_EQ (reopened.restoreState (saved), Steinberg::kResultOk);
    EXPECT_EQ (reopened.parameterValues(), values);
    EXPECT_EQ (reopened.saveState(), saved);
}

// A host may hand the controller any double; a non-finite one must reach
// neither the parameters nor the project it saves.
TEST_F (StateStream, NonFiniteValuesFromTheHostChangeNothing)
{
    ConnectedPlugin plugin (module);
    ASSERT_EQ (plugin.restoreState (distinctStream()), Steinberg::kResultOk);
    const auto values = plugin.parameterValues();
    const auto saved = plugin.saveState();

    for (const double value : { std::nan (""), HUGE_VAL, -HUGE_VAL })
        for (int i = 0; i < 5; ++i)
            plugin.setParameterValue (i, value);

    EXPECT_EQ (plugin.parameterValues(), values);
    EXPECT_EQ (plugin.saveState(), saved);
}

TEST_F (StateStream, AFreshInstanceSavesItsDefaults)
{
    ConnectedPlugin fresh (module), reopened (module);
    reopened.restoreState (distinctStream());
    reopened.restoreState (fresh.saveState());
    EXPECT_EQ (reopened.parameterValues(), kDefaults);
}

TEST_F (StateStream, TheAllocationProbeSeesTheBundleCopyTheChunk)
{
    // Guards the guard: a probe that saw nothing would pass every bound.
    ConnectedPlugin plugin (module);
    const auto stream = distinctStream();
    resetAllocationProbe();
    plugin.restoreState (stream);
    EXPECT_GE (largestAllocationSinceReset(), stream.size() - StateStreamLayout::chunkStart);

    // It counts too (a few dozen requests), within what a damaged stream may take.
    EXPECT_GT (allocationsSinceReset(), 0u);
    EXPECT_LT (allocationsSinceReset(), allocationCountAllowance (stream));
}

TEST_F (StateStream, ADamagedPrivateDataSizeIsIgnored)
{
    const auto stream = distinctStream();
    const auto sizeField = stream.size() - 15 - 8;
    ASSERT_LT (stream.size() - StateStreamLayout::chunkStart, 256u);

    // Every single bit flip of the size field. From bit 8 on the size points
    // outside the chunk and the whole stream is ignored; below, it may still
    // fit and split the chunk elsewhere.
    for (int bit = 0; bit < 64; ++bit)
    {
        auto damaged = stream;
        damaged[sizeField + size_t (bit / 8)] ^= uint8_t (1u << (bit % 8));
        const auto values = restoreDamaged (damaged, "bit " + std::to_string (bit));
        if (bit >= 8)
        {
            EXPECT_EQ (values, kDefaults) << "bit " << bit;
        }
    }

    for (uint64_t size : { ~uint64_t (0), uint64_t (stream.size()), uint64_t (1) << 40 })
    {
        auto damaged = stream;
        for (int i = 0; i < 8; ++i)
            damaged[sizeField + size_t (i)] = uint8_t (size >> (8 * i));
        EXPECT_EQ (restoreDamaged (damaged, "size " + std::to_string (size)), kDefaults) << size;
    }
}

TEST_F (StateStream, ADamagedBankChunkSizeAllocatesNothingBeyondTheData)
{
    const auto stream = distinctStream();
    for (uint32_t chunkSize : { 0x7fffffffu, 0xffffffffu, 0x10000000u, uint32_t (stream.size()) })
    {
        auto damaged = stream;
        writeBigEndian32 (damaged, StateStreamLayout::chunkSizeOffset, chunkSize);
        EXPECT_EQ (restoreDamaged (damaged, "chunk size " + std::to_string (chunkSize)), kDefaults);
    }
}

TEST_F (StateStream, AProgramBankAllocatesNothingBeyondTheData)
{
    // The plug-in writes an opaque chunk, but a project may hold a bank of
    // programs instead, and the loader sizes its lists by the bank's counts.
    Bytes oneParameter;
    appendBigEndian32 (oneParameter, 0x3f000000); // 0.5f
    const auto program = bankProgram ("FxCk", 1, oneParameter);

    Bytes chunkOf256MB;
    appendBigEndian32 (chunkOf256MB, 0x10000000);
    chunkOf256MB.insert (chunkOf256MB.end(), { 'a', 'b', 'c' });

    const std::pair<const char*, Bytes> cases[] = {
        { "a million programs", programBankStream (1u << 20, program) },
        { "two billion programs", programBankStream (0x7fffffff, program) },
        { "a program chunk of 256 MB", programBankStream (1, bankProgram ("FPCh", 0, chunkOf256MB)) },
        { "64 million parameters", programBankStream (1, bankProgram ("FxCk", 1u << 26, oneParameter)) },
    };
    for (const auto& [what, stream] : cases)
        EXPECT_EQ (restoreDamaged (stream, what), kDefaults) << what;
}

TEST_F (StateStream, DamagedCountsInThePrivateTreeAreBounded)
{
    const auto block = processorBlock (settingsXml ("0", "0.123", "0.456", "0.789", "0.321"));
    const std::string type ("JUCEPrivateData");
    Bytes typeName (type.begin(), type.end());
    typeName.push_back (0);

    // The tree's child count, then its property count, claiming far more
    // entries than the data holds. Sixty-four million children ask for 800 MB
    // of storage up front (two billion would overflow the framework's growth
    // arithmetic and ask for nothing). Sixteen million properties at the end
    // of the data are as many empty names, each read into a buffer of its own.
    auto manyChildren = privateTree (false);
    manyChildren.pop_back(); // the count of no children
    manyChildren.insert (manyChildren.end(), { 4, 0, 0, 0, 4 });

    auto manyProperties = typeName;
    manyProperties.insert (manyProperties.end(), { 4, 0, 0, 0, 1 });

    for (const auto& [name, tree] : { std::pair { "children", manyChildren }, std::pair { "properties", manyProperties } })
    {
        const auto values = restoreDamaged (hostStream (block, tree), name);
        EXPECT_EQ (values[1], 0.123f) << name << ": the processor's block is intact";
    }
}

TEST_F (StateStream, ADeeplyNestedPrivateTreeIsReadOnlyToASaneDepth)
{
    // Each level is a type "a", no properties and one child: a megabyte of it
    // nests two hundred thousand deep, and reading it (or freeing it) one
    // stack frame per level would run off the host's stack.
    Bytes tree;
    for (int level = 0; level < 200000; ++level)
        tree.insert (tree.end(), { 'a', 0, 0, 1, 1 });
    tree.insert (tree.end(), { 'a', 0, 0, 0 });

    const auto block = processorBlock (settingsXml ("0", "0.123", "0.456", "0.789", "0.321"));
    const auto values = restoreDamaged (hostStream (block, tree), "deep private tree");
    EXPECT_EQ (values[1], 0.123f) << "the processor's block is intact";
}

TEST_F (StateStream, DamagedValuesInThePrivateTreeAreBounded)
{
    // A value is its byte size, a type marker (7 an array, 8 binary data) and
    // the content; an array's content is its element count and the elements.
    const Bytes manyElements { 1, 6, 7, 4, 0, 0, 0, 1 }; // sixteen million
    const Bytes binaryOf2GB { 4, 0xff, 0xff, 0xff, 0x7f, 8, 'a', 'b', 'c' };

    // Arrays of one array, nested two hundred thousand levels deep: reading
    // and freeing them one stack frame per level would run off the stack.
    Bytes deepArrays;
    for (int level = 0; level < 200000; ++level)
        deepArrays.insert (deepArrays.end(), { 1, 1, 7, 1, 1 });
    deepArrays.push_back (0);

    const auto block = processorBlock (settingsXml ("0", "0.123", "0.456", "0.789", "0.321"));
    for (const auto& [what, value] : { std::pair { "an array of sixteen million elements", manyElements },
                                       std::pair { "binary data of 2 GB", binaryOf2GB },
                                       std::pair { "deeply nested arrays", deepArrays } })
    {
        const auto values = restoreDamaged (hostStream (block, privateTreeWithValue (value)), what);
        EXPECT_EQ (values[1], 0.123f) << what << ": the processor's block is intact";
    }
}

TEST_F (StateStream, AnEntityDefinedByItselfIsIgnored)
{
    // About two hundred bytes of project state that once took the host down.
    const auto xml = std::string (kHeader) + "<!DOCTYPE d [<!ENTITY a \"&&a;\">]>"
                   + "<MYPLUGINSETTINGS dbEnable=\"0\" dbMain=\"&a;\"/>";
    EXPECT_EQ (restoreDamaged (hostStream (processorBlock (xml), privateTree (false)), "entity"), kDefaults);
}

TEST_F (StateStream, TruncatedAndBitFlippedStreamsStayInRange)
{
    // One instance takes them all, so each restore starts from whatever the
    // previous damaged stream left behind.
    ConnectedPlugin plugin (module);
    const auto stream = distinctStream();
    for (size_t length = 0; length < stream.size(); ++length)
        restoreDamaged (plugin, Bytes (stream.begin(), stream.begin() + long (length)), "cut at " + std::to_string (length));

    for (size_t i = 0; i < stream.size(); ++i)
    {
        for (int bit = 0; bit < 8; ++bit)
        {
            auto damaged = stream;
            damaged[i] ^= uint8_t (1u << bit);
            restoreDamaged (plugin, damaged, "byte " + std::to_string (i) + " bit " + std::to_string (bit));
        }
    }
}

TEST_F (StateStream, EditedXmlKeepsEveryParameterFinite)
{
    const char* texts[] = { "nan", "inf", "-inf", "1e999", "-1e999", "0x1p4", "", "1e39", "NaN" };
    for (auto* text : texts)
    {
        const auto stream = hostStream (processorBlock (settingsXml (text, text, text, text, text)), privateTree (false));
        restoreDamaged (stream, text);
    }
}
} // namespace
