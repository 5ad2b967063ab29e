// The editor's costs on the message thread:
//   EditorPaint        one paint of the lit editor itself (backgrounds, four
//                      numbers, two meter columns) after a tick that moved
//                      every number and both meters
//   EditorRepaint      the same tick, then the whole window as the 50 ms
//                      repaint draws it: the editor and its seven controls
//   EditorOpenClose    an editor built for the processor and destroyed again,
//                      as a host opening and closing the plug-in window
//   EditorPaint2x      EditorPaint at a content scale of 2 (a HiDPI screen):
//                      the 2x art into four times the pixels
//   EditorRepaint2x    EditorRepaint at that scale
// The goal for a repaint is at most 1 ms, so that 20 a second cost under 2 %
// of a core; at a scale of 2 the editor's own paint keeps that goal. Everything
// is drawn by the framework's software renderer into an image; the window
// system's own copy to the screen is not included.

#include <editor/PluginEditor.h>
#include <plugin/PluginProcessor.h>

#include <benchmark/benchmark.h>

namespace
{
struct LitEditor
{
    explicit LitEditor (int scale) : editor (dynamic_cast<QuillmarAudioProcessorEditor*> (processor.createEditor()))
    {
        canvas = juce::Image (juce::Image::ARGB, editor->getWidth() * scale, editor->getHeight() * scale, true, juce::SoftwareImageType());
    }

    ~LitEditor() { editor.reset(); }

    // Every number and both meters somewhere new.
    void move (int step)
    {
        *processor.mainParam = (float) ((step * 37) % 1000) / 1000.0f;
        *processor.senseParam = (float) ((step * 53) % 1000) / 1000.0f;
        *processor.amountParam = (float) ((step * 71) % 1000) / 1000.0f;
        *processor.sideChainParam = (float) ((step * 89) % 1000) / 1000.0f;
        processor.outputMeterLeft = (step * 5) % 12;
        processor.outputMeterRight = (step * 7) % 12;
        editor->timerCallback();
    }

    QuillmarAudioProcessor processor;
    std::unique_ptr<QuillmarAudioProcessorEditor> editor;
    juce::Image canvas;
};

// A tick that moves every number and both meters, then the given drawing on
// a context with `scale` physical pixels per editor pixel.
template <typename Draw>
void drawAfterEachTick (benchmark::State& state, Draw draw, int scale = 1)
{
    LitEditor lit (scale);
    int step = 0;
    for (auto _ : state)
    {
        lit.move (++step);
        juce::Graphics g (lit.canvas);
        if (scale != 1)
            g.addTransform (juce::AffineTransform::scale ((float) scale));
        draw (*lit.editor, g);
        benchmark::ClobberMemory();
    }
}

void EditorPaint (benchmark::State& state)
{
    drawAfterEachTick (state, [] (QuillmarAudioProcessorEditor& editor, juce::Graphics& g) { editor.paint (g); });
}
BENCHMARK (EditorPaint)->Unit (benchmark::kMicrosecond);

void EditorRepaint (benchmark::State& state)
{
    drawAfterEachTick (state, [] (QuillmarAudioProcessorEditor& editor, juce::Graphics& g) { editor.paintEntireComponent (g, true); });
}
BENCHMARK (EditorRepaint)->Unit (benchmark::kMicrosecond);

void EditorPaint2x (benchmark::State& state)
{
    drawAfterEachTick (state, [] (QuillmarAudioProcessorEditor& editor, juce::Graphics& g) { editor.paint (g); }, 2);
}
BENCHMARK (EditorPaint2x)->Unit (benchmark::kMicrosecond);

void EditorRepaint2x (benchmark::State& state)
{
    drawAfterEachTick (state, [] (QuillmarAudioProcessorEditor& editor, juce::Graphics& g) { editor.paintEntireComponent (g, true); }, 2);
}
BENCHMARK (EditorRepaint2x)->Unit (benchmark::kMicrosecond);

void EditorOpenClose (benchmark::State& state)
{
    QuillmarAudioProcessor processor;
    for (auto _ : state)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        benchmark::DoNotOptimize (editor.get());
    }
}
BENCHMARK (EditorOpenClose)->Unit (benchmark::kMicrosecond);
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI gui;
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
