#pragma once

#include <JuceHeader.h>

#include "../editor/UpdateCheckShutdown.h"
#include "../engine/DSP.h"

#include <atomic>
#include <cstdint>
#include <memory>

class QuillmarAudioProcessor : public juce::AudioProcessor
{
public:
    QuillmarAudioProcessor();
    ~QuillmarAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) override;

    double getTailLengthSeconds() const override;

    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // Owned by the framework's processor base; these only point at them.
    juce::AudioParameterBool* enableParam = nullptr;
    juce::AudioParameterFloat* mainParam = nullptr;
    juce::AudioParameterFloat* senseParam = nullptr;
    juce::AudioParameterFloat* amountParam = nullptr;
    juce::AudioParameterFloat* sideChainParam = nullptr;

    // Meter steps 0..11, written by the audio thread and read by the editor.
    std::atomic<int32_t> outputMeterLeft { 0 };
    std::atomic<int32_t> outputMeterRight { 0 };

    std::unique_ptr<CDSP> dsp;

private:
    // The update checks of this instance's editors end at the latest when the
    // last instance goes.
    quillmar::UpdateCheckHold updateCheckHold;

    // One block's channels as the engine sees them: right is left again in
    // mono, and a missing sidechain channel is a null pointer (silence).
    template <typename Sample>
    struct BlockChannels
    {
        Sample* left = nullptr;
        Sample* right = nullptr;
        const Sample* sideChainLeft = nullptr;
        const Sample* sideChainRight = nullptr;
        bool stereo = false;
    };

    using OutputPeaks = CDSP::OutputPeaks;

    // Both callbacks: the engine works in double precision on either.
    template <typename Sample>
    void process (juce::AudioBuffer<Sample>& buffer);
    template <typename Sample>
    BlockChannels<Sample> channelsOf (juce::AudioBuffer<Sample>& buffer) const;
    template <typename Sample>
    OutputPeaks runEngine (const BlockChannels<Sample>& channels, int numFrames);
    void publishMeters (OutputPeaks peaks);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuillmarAudioProcessor)
};
