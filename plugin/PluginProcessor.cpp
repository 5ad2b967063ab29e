/*
 * Sets up the processor's buses, its five parameters and its engine, and answers the host's fixed
 * questions about name, MIDI, programs and editor. The parameters are added in the order enable,
 * level, sense, amount, sidechain. The saved settings block and the LV2 control ports both index
 * parameters by that order, so reordering them breaks both. Saving and restoring go through the
 * settings-block functions. The layout check admits a mono or stereo main bus whose input matches
 * its output.
 */
#include "PluginProcessor.h"

#include "StateFormat.h"

#include "../editor/PluginEditor.h"

namespace
{
juce::AudioParameterFloat* addFloatParameter (juce::AudioProcessor& processor, const char* id,
                                              const char* name, float defaultValue)
{
    // Created with the framework's default interval first: that fixes the host
    // text at two decimals before the finer 0.001 steps are put in place.
    auto param = std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 0 }, name,
                                                              0.0f, 1.0f, defaultValue);
    param->range = juce::NormalisableRange<float> (0.0f, 1.0f, 0.001f);
    auto* raw = param.get();
    // The base takes ownership here. The returned raw pointer stays valid for the processor's
    // lifetime, which the header's parameter pointers rely on.
    processor.addParameter (param.release());
    return raw;
}
} // namespace

// The sidechain is the second input bus, whose channels channelsOf reads after the main bus's
// channels in the host buffer.
QuillmarAudioProcessor::QuillmarAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)
                          .withInput ("Sidechain", juce::AudioChannelSet::stereo(), true))
{
    auto enable = std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "dbEnable", 0 }, "Enable", true);
    enableParam = enable.get();
    addParameter (enable.release());

    // Each float stays normalised 0..1. The LV2 port table maps its own units, such as Level's
    // -12..0 dB, linearly onto this range.
    mainParam = addFloatParameter (*this, "dbMain", "Level", 0.5f);
    senseParam = addFloatParameter (*this, "dbSense", "Sense", 0.0f);
    amountParam = addFloatParameter (*this, "dbAmount", "Amount", 1.0f);
    sideChainParam = addFloatParameter (*this, "dbSideChain", "SideChain", 0.0f);

    dsp = std::make_unique<CDSP>();
}

QuillmarAudioProcessor::~QuillmarAudioProcessor() = default;

const juce::String QuillmarAudioProcessor::getName() const { return "Quillmar"; }

double QuillmarAudioProcessor::getTailLengthSeconds() const { return 0.0; }

bool QuillmarAudioProcessor::acceptsMidi() const { return false; }
bool QuillmarAudioProcessor::producesMidi() const { return false; }
bool QuillmarAudioProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* QuillmarAudioProcessor::createEditor()
{
    return new QuillmarAudioProcessorEditor (*this);
}

bool QuillmarAudioProcessor::hasEditor() const { return true; }

int QuillmarAudioProcessor::getNumPrograms() { return 1; }
int QuillmarAudioProcessor::getCurrentProgram() { return 0; }
void QuillmarAudioProcessor::setCurrentProgram (int) {}
const juce::String QuillmarAudioProcessor::getProgramName (int) { return {}; }
void QuillmarAudioProcessor::changeProgramName (int, const juce::String&) {}

void QuillmarAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    writeSettingsState (*this, destData);
}

void QuillmarAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    restoreSettingsState (*this, data, sizeInBytes);
}

bool QuillmarAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto mainOut = layouts.getMainOutputChannelSet();
    if (mainOut != juce::AudioChannelSet::mono() && mainOut != juce::AudioChannelSet::stereo())
        return false;

    // The sidechain bus is left unchecked, since channelsOf caps its channel count and treats an
    // absent sidechain as silence.
    return layouts.getMainInputChannelSet() == mainOut;
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new QuillmarAudioProcessor();
}
