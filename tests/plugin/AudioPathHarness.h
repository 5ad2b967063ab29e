#pragma once

// Shared set-up for the audio-path tests: a processor on a chosen bus layout,
// host-shaped buffers (main channels, then sidechain channels) filled from a
// signal, and the plain engine transcription fed the way the host feeds us.

#include <engine/PlainGainComputer.h>
#include <engine/VariedSignal.h>
#include <plugin/PluginProcessor.h>

#include <memory>

struct HostLayout
{
    const char* what;
    juce::AudioChannelSet main, sideChain;
};

struct Settings
{
    float main = 0.5f, sense = 0.0f, amount = 1.0f, sideChain = 0.0f;
};

inline std::unique_ptr<QuillmarAudioProcessor> makeProcessor (const HostLayout& layout, int blockSize,
                                                              double fs = 48000.0)
{
    auto processor = std::make_unique<QuillmarAudioProcessor>();
    juce::AudioProcessor::BusesLayout buses;
    buses.inputBuses = { layout.main, layout.sideChain };
    buses.outputBuses = { layout.main };
    if (! processor->setBusesLayout (buses))
        return nullptr;
    processor->prepareToPlay (fs, blockSize);
    return processor;
}

// Sets the parameters and returns the values they hold after snapping.
inline Settings apply (QuillmarAudioProcessor& processor, const Settings& s)
{
    *processor.mainParam = s.main;
    *processor.senseParam = s.sense;
    *processor.amountParam = s.amount;
    *processor.sideChainParam = s.sideChain;
    return { processor.mainParam->get(), processor.senseParam->get(), processor.amountParam->get(),
             processor.sideChainParam->get() };
}

inline int mainChannels (const HostLayout& l) { return l.main.size(); }
inline int sideChainChannels (const HostLayout& l) { return l.sideChain.size(); }

// A host buffer for frames [start, start + length) of the signal.
template <typename Sample>
juce::AudioBuffer<Sample> hostBlock (const HostLayout& layout, const VariedSignal& sig, int start, int length)
{
    const int m = mainChannels (layout), s = sideChainChannels (layout);
    juce::AudioBuffer<Sample> buffer (m + s, length);
    const std::vector<double>* sources[] = { &sig.left, &sig.right };
    const std::vector<double>* sideSources[] = { &sig.scLeft, &sig.scRight };
    for (int i = 0; i < length; ++i)
    {
        const size_t n = (size_t) (start + i);
        for (int ch = 0; ch < m; ++ch)
            buffer.setSample (ch, i, (Sample) (*sources[ch % 2])[n]);
        for (int ch = 0; ch < s; ++ch)
            buffer.setSample (m + ch, i, (Sample) (*sideSources[ch % 2])[n]);
    }
    return buffer;
}

// What the processor must produce for a host buffer: the plain steps fed the
// way the host's channels map onto the engine's inputs.
template <typename Sample>
void expectedOutput (PlainGainComputer& plain, const HostLayout& layout, juce::AudioBuffer<Sample>& buffer,
                     const Settings& s)
{
    const int m = mainChannels (layout), sc = sideChainChannels (layout);
    const bool mono = m < 2;
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const double scL = sc > 0 ? PlainGainComputer::flush ((double) buffer.getSample (m, i)) : 0.0;
        const double scR = sc > 1 ? PlainGainComputer::flush ((double) buffer.getSample (m + 1, i)) : scL;
        const double l = buffer.getSample (0, i);
        const double r = mono ? l : (double) buffer.getSample (1, i);
        double out[2] = { l, r };
        plain.process (l, r, scL, scR, &out[0], &out[1], s.main, s.sense, s.amount, s.sideChain, mono);
        buffer.setSample (0, i, (Sample) out[0]);
        if (! mono)
            buffer.setSample (1, i, (Sample) out[1]);
    }
}

inline PlainGainComputer plainAt (double fs)
{
    CDSP prepared;
    prepared.SetSampleRate (fs);
    return PlainGainComputer (prepared);
}
