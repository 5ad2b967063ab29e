// quillmar_screenshots <output folder>
//
// Renders each named scene of the editor into <output folder>/editor-<name>.png
// and all of them side by side into <output folder>/editor-states.png, then a
// crop of one scene on a HiDPI screen (<output folder>/hidpi.png): the 1x
// picture enlarged twice, as a host's scaling shows bitmaps made for 1x,
// beside the editor drawn at a content scale of 2 from the 2x art. A scene
// sets the parameters, plays a signal through the processor and lets the
// editor tick and paint at its own pace, so the meter shows what it would show
// on screen after that much audio.

#include <editor/PluginEditor.h>
#include <editor/PreferredLanguage.h>
#include <plugin/PluginProcessor.h>
#include <tests/MessagePump.h>
#include <tests/WindowManagerAtoms.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace
{
constexpr double kSampleRate = 48000.0;
constexpr int kBlockSize = 480; // five blocks per 50 ms tick

struct Settings
{
    bool enable = true;
    float level = 0.5f, sense = 0.0f, amount = 1.0f, sideChain = 0.0f;
};

struct Scene
{
    const char* name;
    Settings settings;
    double signalGain; // peak of the test signal, linear
    int ticks;         // editor timer ticks of audio before the picture
};

// New scenes go here; their picture joins the row in this order.
const Scene kScenes[] = {
    { "lit", {}, 0.5, 20 },
    { "level-12", { true, 0.0f, 0.0f, 1.0f, 0.0f }, 0.5, 20 },
    { "off", { false, 0.5f, 0.0f, 1.0f, 0.0f }, 0.5, 20 },
};

// A little music: a chord with a slow swell, the right channel a touch quieter.
void fillBlock (juce::AudioBuffer<float>& buffer, int startFrame, double gain)
{
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const double t = (startFrame + i) / kSampleRate;
        const double swell = 0.75 + 0.25 * std::sin (2.0 * juce::MathConstants<double>::pi * 0.7 * t);
        double chord = 0.0;
        for (double frequency : { 220.0, 277.18, 329.63, 440.0 })
            chord += std::sin (2.0 * juce::MathConstants<double>::pi * frequency * t) / 4.0;
        buffer.setSample (0, i, (float) (gain * swell * chord));
        buffer.setSample (1, i, (float) (0.7 * gain * swell * chord));
        for (int ch = 2; ch < buffer.getNumChannels(); ++ch)
            buffer.setSample (ch, i, 0.0f);
    }
}

void apply (QuillmarAudioProcessor& p, const Settings& s)
{
    *p.enableParam = s.enable;
    *p.mainParam = s.level;
    *p.senseParam = s.sense;
    *p.amountParam = s.amount;
    *p.sideChainParam = s.sideChain;
}

// The editor after the scene's audio, drawn with `scale` physical pixels per
// editor pixel.
juce::Image render (const Scene& scene, float scale = 1.0f)
{
    QuillmarAudioProcessor processor;
    processor.prepareToPlay (kSampleRate, kBlockSize);
    apply (processor, scene.settings);

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    auto& window = dynamic_cast<QuillmarAudioProcessorEditor&> (*editor);

    juce::AudioBuffer<float> buffer (processor.getTotalNumInputChannels(), kBlockSize);
    juce::MidiBuffer midi;
    int frame = 0;
    juce::Image picture;
    for (int tick = 0; tick < scene.ticks; ++tick)
    {
        for (int block = 0; block < 5; ++block, frame += kBlockSize)
        {
            fillBlock (buffer, frame, scene.signalGain);
            processor.processBlock (buffer, midi);
        }
        window.timerCallback();
        picture = window.createComponentSnapshot (window.getLocalBounds(), true, scale);
    }
    editor.reset();
    processor.releaseResources();
    return picture;
}

// The dialogs as a click on the logo opens them, in the user's language.
struct DialogScene
{
    const char* name;
    const char* language;
    bool updateKnown;
};

// English first: the Japanese typeface rule, once applied, stays for the process.
const DialogScene kDialogScenes[] = {
    { "about-en", "en-US", false },
    { "notice-en", "en-US", true },
    { "about-ja", "ja-JP", false },
    { "notice-ja", "ja-JP", true },
};

juce::Image renderDialog (const DialogScene& scene)
{
    quillmar::setPreferredLanguageSource ([language = juce::String (scene.language)] { return language; });
    QuillmarAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    auto& window = dynamic_cast<QuillmarAudioProcessorEditor&> (*editor);

    window.updateAvailable = scene.updateKnown;
    window.showAboutDialog();
    auto& dialog = scene.updateKnown ? *window.updateAlert : *window.aboutAlert;
    quillmar::test::pumpMessagesFor (50);
    auto picture = dialog.createComponentSnapshot (dialog.getLocalBounds(), true, 1.0f);

    editor.reset();
    quillmar::test::pumpMessagesFor (50);
    return picture;
}

// A processor with one parameter too many: its editor raises the "ParamError" box.
struct ProcessorWithStrayParameter : QuillmarAudioProcessor
{
    ProcessorWithStrayParameter() { addParameter (new juce::AudioParameterFloat ("dbX", "X", 0.0f, 1.0f, 0.0f)); }
};

// The "ParamError" box under the typeface rule then in force.
juce::Image renderParamError()
{
    ProcessorWithStrayParameter processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    juce::Component* box = nullptr;
    quillmar::test::pumpMessagesUntil ([&box] {
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            if (auto* c = juce::Desktop::getInstance().getComponent (i); c->getName() == "ParamError")
                box = c;
        return box != nullptr;
    });
    juce::Image picture;
    if (box != nullptr)
    {
        picture = box->createComponentSnapshot (box->getLocalBounds(), true, 1.0f);
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    }
    editor.reset();
    quillmar::test::pumpMessagesFor (50);
    return picture;
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    return out.openedOk() && png.writeImageToStream (image, out);
}

// The pictures in a row on a neutral ground.
juce::Image sideBySide (const std::vector<juce::Image>& pictures)
{
    constexpr int gap = 16;
    int width = gap, height = 0;
    for (const auto& p : pictures)
    {
        width += p.getWidth() + gap;
        height = std::max (height, p.getHeight());
    }
    juce::Image row (juce::Image::ARGB, width, height + 2 * gap, true, juce::SoftwareImageType());
    juce::Graphics g (row);
    g.fillAll (juce::Colour (0xff8d9096));
    int x = gap;
    for (const auto& p : pictures)
    {
        g.drawImageAt (p, x, gap);
        x += p.getWidth() + gap;
    }
    return row;
}

// The HiDPI comparison: the LEVEL fader low over its number and the scale's
// legends, in editor pixels. Both crops are shown at twice their size, each
// of their pixels a 2 x 2 block, so the difference shows on any screen.
const juce::Rectangle<int> kHiDpiCrop { 140, 268, 100, 100 };
const Scene& kHiDpiScene = kScenes[1];

juce::Image shownLarger (const juce::Image& image)
{
    return image.rescaled (image.getWidth() * 2, image.getHeight() * 2, juce::Graphics::lowResamplingQuality);
}

juce::Image hiDpiComparison()
{
    const auto enlarged = shownLarger (render (kHiDpiScene).getClippedImage (kHiDpiCrop));
    const auto dense = render (kHiDpiScene, 2.0f).getClippedImage (kHiDpiCrop * 2);
    return sideBySide ({ shownLarger (enlarged), shownLarger (dense) });
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    quillmar::test::provideWindowManagerAtoms(); // the dialogs are real windows
    juce::ScopedJuceInitialiser_GUI gui;
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    folder.createDirectory();

    std::vector<juce::Image> pictures;
    for (const auto& scene : kScenes)
    {
        pictures.push_back (render (scene));
        const auto file = folder.getChildFile (juce::String ("editor-") + scene.name + ".png");
        if (! writePng (pictures.back(), file))
        {
            std::fprintf (stderr, "cannot write %s\n", file.getFullPathName().toRawUTF8());
            return 1;
        }
        std::printf ("%s\n", file.getFullPathName().toRawUTF8());
    }

    const auto row = folder.getChildFile ("editor-states.png");
    if (! writePng (sideBySide (pictures), row))
        return 1;
    std::printf ("%s\n", row.getFullPathName().toRawUTF8());

    const auto hiDpi = folder.getChildFile ("hidpi.png");
    if (! writePng (hiDpiComparison(), hiDpi))
        return 1;
    std::printf ("%s\n", hiDpi.getFullPathName().toRawUTF8());

    std::vector<juce::Image> dialogs;
    for (const auto& scene : kDialogScenes)
    {
        dialogs.push_back (renderDialog (scene));
        const auto file = folder.getChildFile (juce::String ("dialog-") + scene.name + ".png");
        if (! writePng (dialogs.back(), file))
            return 1;
        std::printf ("%s\n", file.getFullPathName().toRawUTF8());
    }
    const auto dialogRow = folder.getChildFile ("dialogs.png");
    if (! writePng (sideBySide (dialogs), dialogRow))
        return 1;
    std::printf ("%s\n", dialogRow.getFullPathName().toRawUTF8());

    const auto paramError = renderParamError();
    const auto paramErrorFile = folder.getChildFile ("dialog-paramerror-ja.png");
    if (! paramError.isValid() || ! writePng (paramError, paramErrorFile))
        return 1;
    std::printf ("%s\n", paramErrorFile.getFullPathName().toRawUTF8());
    return 0;
}
