// What a host reads from the bundle's factory before it creates anything.

#include "Vst3Module.h"

#include <pluginterfaces/base/iplugincompatibility.h>
#include <pluginterfaces/vst/vsttypes.h>

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>

using namespace Steinberg;

namespace
{
using ClassId = std::array<uint8_t, 16>;

// The VST 2 to VST 3 migration rule: "VS" plus a kind letter, the plug-in
// code, then the first nine characters of the lower-cased name.
ClassId migratedClassId (char kind, const char* pluginCode, const char* name)
{
    // Byte layout: 0-1 are 'V' 'S', 2 is the kind, 3-6 the four-character code, and 7-15 up to
    // nine lower-cased name characters, zero-padded. For example, kind 'T', code "Ruzu" and name
    // "Quillmar" give V S T R u z u q u i l l m a r followed by one zero byte.
    ClassId id {};
    id[0] = 'V';
    id[1] = 'S';
    id[2] = static_cast<uint8_t> (kind);
    for (int i = 0; i < 4; ++i)
        id[3 + i] = static_cast<uint8_t> (pluginCode[i]);
    const auto nameLength = std::strlen (name);
    // Shorter names leave the remaining bytes zero and longer ones are cut at nine. tolower
    // receives the character as unsigned char, so a negative char value stays defined.
    for (size_t i = 0; i < 9; ++i)
        id[7 + i] = i < nameLength ? static_cast<uint8_t> (std::tolower (static_cast<unsigned char> (name[i]))) : 0;
    return id;
}

ClassId compatibilityClassId()
{
    // The first eight bytes are fixed and the last eight are copied from two four-character
    // strings, with no terminators.
    ClassId id { 0xAB, 0xCD, 0xEF, 0x01, 0xC0, 0xDE, 0xF0, 0x0D };
    std::memcpy (id.data() + 8, "Manu", 4);
    std::memcpy (id.data() + 12, "Ruzu", 4);
    return id;
}

ClassId toClassId (const TUID cid)
{
    ClassId id;
    // Exactly 16 bytes are copied out of the TUID, so identifiers can be compared with == and
    // shown by gtest on failure.
    std::memcpy (id.data(), cid, id.size());
    return id;
}

struct ExpectedClass
{
    const char* category;
    const char* subCategories;
    ClassId id;
};

// The entries are listed in factory index order; the test compares class i with entry i, so
// reordering them breaks it.
const ExpectedClass kExpectedClasses[] = {
    { kVstAudioEffectClass, "Fx|Dynamics", migratedClassId ('T', "Ruzu", "Quillmar") },
    { kVstComponentControllerClass, "Fx|Dynamics", migratedClassId ('E', "Ruzu", "Quillmar") },
    { kPluginCompatibilityClass, "", compatibilityClassId() },
};

class Factory : public ::testing::Test
{
protected:
    // Each test gets its own Vst3Module, constructed by the fixture before the test body runs.
    quillmar::host::Vst3Module module;
};

TEST_F (Factory, DescribesTheMaker)
{
    PFactoryInfo info {};
    ASSERT_EQ (module.factory().getFactoryInfo (&info), kResultOk);
    EXPECT_STREQ (info.vendor, "VELMORRA");
    EXPECT_STREQ (info.url, QUILLMAR_WEBSITE);
    EXPECT_STREQ (info.email, QUILLMAR_SUPPORT_EMAIL);
    // The flags must equal kUnicode exactly, so any extra flag bit fails.
    EXPECT_EQ (info.flags, PFactoryInfo::kUnicode);
}

TEST_F (Factory, ListsThreeClassesWithDerivedIdentifiers)
{
    // Both factory interfaces must be present: the loop reads the char-string info through the
    // first and the UTF-16 info through the second.
    auto factory2 = quillmar::host::queryInterface<IPluginFactory2> (&module.factory());
    auto factory3 = quillmar::host::queryInterface<IPluginFactory3> (&module.factory());
    ASSERT_TRUE (factory2 && factory3);
    ASSERT_EQ (module.factory().countClasses(), 3);

    for (int32 i = 0; i < 3; ++i)
    {
        PClassInfo2 info {};
        ASSERT_EQ (factory2->getClassInfo2 (i, &info), kResultOk);
        SCOPED_TRACE (info.category);

        const auto& expected = kExpectedClasses[i];
        EXPECT_STREQ (info.category, expected.category);
        EXPECT_STREQ (info.subCategories, expected.subCategories);
        EXPECT_EQ (toClassId (info.cid), expected.id);
        EXPECT_STREQ (info.name, "Quillmar");
        EXPECT_STREQ (info.vendor, "VELMORRA");
        EXPECT_STREQ (info.version, "1.1.0");
        EXPECT_STREQ (info.sdkVersion, kVstVersionString);
        // A classFlags of zero means that no class flag is set.
        EXPECT_EQ (info.classFlags, 0u);
        EXPECT_EQ (info.cardinality, PClassInfo::kManyInstances);

        PClassInfoW wide {};
        ASSERT_EQ (factory3->getClassInfoUnicode (i, &wide), kResultOk);
        EXPECT_EQ (toClassId (wide.cid), expected.id);
        // wide.name is a zero-terminated 16-bit string; it is viewed as char16_t so it can be
        // compared as a std::u16string.
        EXPECT_EQ (std::u16string (reinterpret_cast<const char16_t*> (wide.name)), u"Quillmar");
    }
}

TEST_F (Factory, CreatesTheComponentFromItsDerivedIdentifier)
{
    auto component = module.createComponent();
    ASSERT_TRUE (component);

    TUID controllerId {};
    ASSERT_EQ (component->getControllerClassId (controllerId), kResultOk);
    // The component must name the same controller ID that the factory lists for its controller
    // class.
    EXPECT_EQ (toClassId (controllerId), kExpectedClasses[1].id);

    using namespace Vst;
    // The expected layout is two audio input buses, one audio output bus and no event buses in
    // either direction.
    EXPECT_EQ (component->getBusCount (kAudio, kInput), 2);
    EXPECT_EQ (component->getBusCount (kAudio, kOutput), 1);
    EXPECT_EQ (component->getBusCount (kEvent, kInput), 0);
    EXPECT_EQ (component->getBusCount (kEvent, kOutput), 0);

    auto processor = quillmar::host::queryInterface<IAudioProcessor> (component.get());
    ASSERT_TRUE (processor);
    EXPECT_EQ (processor->getLatencySamples(), 0u);
    EXPECT_EQ (processor->getTailSamples(), kNoTail);
    EXPECT_EQ (processor->canProcessSampleSize (kSample32), kResultTrue);
    // EXPECT_NE accepts any result other than kResultTrue, so 64-bit processing only has to be not
    // reported as supported.
    EXPECT_NE (processor->canProcessSampleSize (kSample64), kResultTrue);
}
} // namespace
