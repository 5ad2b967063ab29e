/*
 * Draws a 1200×600 PNG of a job's short-term loudness curves before and after processing, with
 * dashed target levels, a legend, a title and a settings subtitle, then writes it out. PlotFonts
 * loads two typefaces once per process from fixed paths. drawPlot derives the axes from the data,
 * then draws the grid and labels first, the clipped curves and level lines next, and the legend
 * and text last. writeLoudnessPlot encodes the whole image in memory before it opens the output,
 * then writes the bytes through SafeOutput and commits them.
 */
#include "LoudnessPlot.h"

#include "SafeOutput.h"
#include "SystemError.h"

#include <JuceHeader.h>

#include <algorithm>
#include <initializer_list>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <unistd.h>

namespace quillmar::render
{
namespace
{
constexpr int kWidth = 1200, kHeight = 600;
// Plot rectangle inside the image: 78 px left margin, 92 px top, 28 px right and 62 px bottom,
// giving 1094×446 px with its bottom edge at y = 538.
const juce::Rectangle<float> kPlotArea { 78.0f, 92.0f, kWidth - 78.0f - 28.0f, kHeight - 92.0f - 62.0f };

const juce::Colour kBackground { 0xffffffff }, kInk { 0xff20242a }, kMuted { 0xff6b7480 }, kGrid { 0xffe3e7ec },
    kBefore { 0xff8fa3bf }, kAfter { 0xffe0761b }, kTarget { 0xff2e9e5b };

// Fonts from files, so the picture is the same on every machine. The paths are
// written out whole: the package's check finds the files a program opens among
// its strings, and makes sure the package that holds them is a dependency.
struct PlotFonts
{
    juce::Typeface::Ptr regular, bold;

    // Returns the shared fonts, or null with `error` set. The same result holds for every call in
    // the process, because loading is attempted only once.
    static const PlotFonts* get (std::string& error)
    {
        // The font bytes are static so they stay alive outside the lambda that fills them, for as
        // long as the typefaces made from them are in use.
        static juce::MemoryBlock regularData, boldData;
        // Function-local static initialisation runs once, even when several threads call get.
        static const PlotFonts fonts = [] {
            PlotFonts f;
            if (juce::File ("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf").loadFileAsData (regularData)
                && juce::File ("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf").loadFileAsData (boldData))
            {
                f.regular = juce::Typeface::createSystemTypefaceFor (regularData.getData(), regularData.getSize());
                f.bold = juce::Typeface::createSystemTypefaceFor (boldData.getData(), boldData.getSize());
            }
            return f;
        }();
        // A failed load is never retried, so each later call reports the same error.
        if (fonts.regular == nullptr || fonts.bold == nullptr)
        {
            error = "cannot draw the plot: DejaVu fonts missing (install fonts-dejavu-core)";
            return nullptr;
        }
        return &fonts;
    }

    juce::Font font (float height, bool isBold = false) const
    {
        return juce::Font (juce::FontOptions (isBold ? bold : regular).withHeight (height));
    }
};

struct Axes
{
    double seconds, lowLufs, highLufs;

    // Linear map from seconds to pixels: t = 0 gives the left edge and t = seconds the right edge.
    // drawPlot keeps seconds at least 1, so this never divides by zero.
    float x (double t) const { return kPlotArea.getX() + static_cast<float> (t / seconds) * kPlotArea.getWidth(); }
    float y (double lufs) const
    {
        // Out-of-range values are pinned to the frame. With low −48, high 0 and −12 LUFS, the
        // fraction is 36/48 = 0.75, so y = 538 − 0.75·446 = 203.5.
        const double clamped = std::clamp (lufs, lowLufs, highLufs);
        return kPlotArea.getBottom() - static_cast<float> ((clamped - lowLufs) / (highLufs - lowLufs)) * kPlotArea.getHeight();
    }
};

// Minimum of `start` and every finite point. Non-finite points (silent windows) are skipped, so
// `start` acts as the floor the caller already knows.
double lowestOf (const std::vector<float>& points, double start)
{
    for (float v : points)
        if (std::isfinite (v))
            start = std::min (start, static_cast<double> (v));
    return start;
}

// 1-2-5 steps giving at most about ten time ticks.
double timeStep (double seconds)
{
    // Picks the first step giving at most ten intervals: 45 s → 45/5 = 9, so 5 s; 300 s → 300/30 =
    // 10, so 30 s. Anything over 36000 s falls through to 7200 s and may show more than ten ticks.
    for (double step : { 1.0, 2.0, 5.0, 10.0, 15.0, 30.0, 60.0, 120.0, 300.0, 600.0, 1200.0, 1800.0, 3600.0 })
        if (seconds / step <= 10.0)
            return step;
    return 7200.0;
}

juce::String timeLabel (double t, bool minutes)
{
    // Rounds to whole seconds first, so 124.6 s in minute form becomes 125 → "2:05".
    const int whole = static_cast<int> (std::lround (t));
    return minutes ? juce::String (whole / 60) + ":" + juce::String (whole % 60).paddedLeft ('0', 2) : juce::String (whole) + " s";
}

void drawCurve (juce::Graphics& g, const std::vector<float>& points, const Axes& axes, juce::Colour colour, float thickness)
{
    juce::Path path;
    bool drawing = false;
    for (size_t i = 0; i < points.size(); ++i)
    {
        // Silence has no loudness: the line breaks there, and below the
        // axis, rather than running along its floor.
        if (! std::isfinite (points[i]) || points[i] < axes.lowLufs)
        {
            drawing = false;
            continue;
        }
        // Point i is placed at the end of its window, (i + 1) · kPointSeconds, not at its start.
        const float px = axes.x (static_cast<double> (i + 1) * LoudnessMeter::kPointSeconds);
        const float py = axes.y (points[i]);
        // After a gap, the next point opens a new subpath, so no line bridges the silent stretch.
        drawing ? path.lineTo (px, py) : path.startNewSubPath (px, py);
        drawing = true;
    }
    g.setColour (colour);
    g.strokePath (path, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void drawGrid (juce::Graphics& g, const Axes& axes, const PlotFonts& fonts)
{
    g.setFont (fonts.font (13.0f));
    // Horizontal lines every 6 LU from the floor up to 0. The floor is a multiple of 6, so 0 is
    // reached, and the 1e-9 slack keeps that last line despite rounding.
    for (double lufs = axes.lowLufs; lufs <= axes.highLufs + 1e-9; lufs += 6.0)
    {
        const float py = axes.y (lufs);
        g.setColour (kGrid);
        g.drawHorizontalLine (static_cast<int> (std::lround (py)), kPlotArea.getX(), kPlotArea.getRight());
        g.setColour (kMuted);
        g.drawText (juce::String (static_cast<int> (lufs)), juce::Rectangle<float> (kPlotArea.getX() - 46.0f, py - 8.0f, 38.0f, 16.0f),
                    juce::Justification::centredRight);
    }

    const double step = timeStep (axes.seconds);
    // From two minutes on, time labels switch to min:s.
    const bool minutes = axes.seconds >= 120.0;
    for (double t = 0.0; t <= axes.seconds + 1e-9; t += step)
    {
        const float px = axes.x (t);
        g.setColour (kGrid);
        g.drawVerticalLine (static_cast<int> (std::lround (px)), kPlotArea.getY(), kPlotArea.getBottom());
        g.setColour (kMuted);
        g.drawText (timeLabel (t, minutes), juce::Rectangle<float> (px - 40.0f, kPlotArea.getBottom() + 6.0f, 80.0f, 16.0f),
                    juce::Justification::centred);
    }

    g.setColour (kInk);
    g.drawRect (kPlotArea, 1.0f);
    g.setFont (fonts.font (14.0f));
    g.drawText (minutes ? "time (min:s)" : "time", juce::Rectangle<float> (kPlotArea.getX(), kHeight - 30.0f, kPlotArea.getWidth(), 18.0f),
                juce::Justification::centred);

    // The vertical axis title, turned to read upwards.
    juce::GlyphArrangement title;
    title.addLineOfText (fonts.font (14.0f), "short-term loudness (LUFS)", 0.0f, 0.0f);
    // Width of the whole title, trailing whitespace included, used to centre the rotated text
    // vertically.
    const float width = title.getBoundingBox (0, -1, true).getWidth();
    g.saveState();
    // Rotating by −90° makes the text run upward. The translation puts its baseline at x = 24,
    // starting half its width below the plot's centre, so it ends half a width above.
    g.addTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi)
                        .translated (24.0f, kPlotArea.getCentreY() + width * 0.5f));
    title.draw (g);
    g.restoreState();
}

struct LegendEntry
{
    juce::String text;
    juce::Colour colour;
    // Dashed entries stand for the level lines; solid ones stand for the curves.
    bool dashed;
};

void drawDashedLevel (juce::Graphics& g, const Axes& axes, double level, juce::Colour colour)
{
    juce::Path line;
    line.startNewSubPath (kPlotArea.getX(), axes.y (level));
    line.lineTo (kPlotArea.getRight(), axes.y (level));
    const float dashes[] = { 8.0f, 5.0f };
    juce::Path dashed;
    // The dashed stroke (8 on, 5 off) comes back as an outline, so it is filled rather than
    // stroked.
    juce::PathStrokeType (2.0f).createDashedStroke (dashed, line, dashes, 2);
    g.setColour (colour);
    g.fillPath (dashed);
}

void drawLegend (juce::Graphics& g, const PlotFonts& fonts, const std::vector<LegendEntry>& entries)
{
    const auto font = fonts.font (14.0f);
    float width = 0.0f;
    for (const auto& e : entries)
        width = std::max (width, juce::GlyphArrangement::getStringWidth (font, e.text));
    // The box hugs the widest label: its right edge sits 10 px inside the plot, and its height is
    // 8 px plus 22 px per entry.
    const juce::Rectangle<float> box (kPlotArea.getRight() - width - 64.0f, kPlotArea.getY() + 10.0f, width + 54.0f,
                                      8.0f + 22.0f * static_cast<float> (entries.size()));
    g.setColour (kBackground.withAlpha (0.92f));
    g.fillRoundedRectangle (box, 4.0f);
    g.setColour (kGrid.darker (0.2f));
    g.drawRoundedRectangle (box, 4.0f, 1.0f);

    g.setFont (font);
    // Each row's line and text are centred on y, starting 15 px below the box top and 22 px apart.
    float y = box.getY() + 15.0f;
    for (const auto& e : entries)
    {
        juce::Path line;
        line.startNewSubPath (box.getX() + 10.0f, y);
        line.lineTo (box.getX() + 38.0f, y);
        g.setColour (e.colour);
        if (e.dashed)
        {
            const float dashes[] = { 6.0f, 4.0f };
            juce::Path dashed;
            juce::PathStrokeType (2.0f).createDashedStroke (dashed, line, dashes, 2);
            g.fillPath (dashed);
        }
        else
            g.strokePath (line, juce::PathStrokeType (2.5f));
        g.setColour (kInk);
        g.drawText (e.text, juce::Rectangle<float> (box.getX() + 46.0f, y - 9.0f, width + 4.0f, 18.0f), juce::Justification::centredLeft);
        y += 22.0f;
    }
}

juce::String signedDecibels (double v)
{
    // Zero and positive values get an explicit sign: 3.0 → "+3.0 dB".
    return (v >= 0.0 ? "+" : "") + juce::String (v, 1) + " dB";
}

juce::String oneDecimal (double v)
{
    // Non-finite values, such as the integrated loudness of silence, print as "-inf".
    return std::isfinite (v) ? juce::String (v, 1) : juce::String ("-inf");
}

juce::Image drawPlot (const Job& job, const JobResult& r, const PlotFonts& fonts)
{
    // Opaque RGB software image, cleared at creation and then filled with white.
    juce::Image image (juce::Image::RGB, kWidth, kHeight, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (kBackground);

    const double target = r.settings.levelDb();
    const auto& n = r.normalize;
    // The lowest value shown covers both curves, the Level target and, with --normalize, the
    // normalize target.
    const double lowest = lowestOf (r.shortTermAfter, lowestOf (r.shortTermBefore, n.on ? std::min (target, n.targetLufs) : target));
    // Drops the floor at least 3 LU below that lowest value, onto a multiple of 6, kept within
    // −72…−30. For example, −40.2 gives floor(−43.2/6) = −8, so −48; −20 gives −24, clamped to
    // −30.
    const double low = std::clamp (6.0 * std::floor ((lowest - 3.0) / 6.0), -72.0, -30.0);
    // Duration from the rendered frame count, at least 1 s so short or empty renders still get a
    // time axis.
    const double seconds = std::max (1.0, static_cast<double> (r.frames) / job.inputFormat.sampleRate);
    const Axes axes { seconds, low, 0.0 };

    drawGrid (g, axes, fonts);

    g.saveState();
    // Clips the curves and level lines to the plot area; the grid, labels and legend are drawn
    // outside this state.
    g.reduceClipRegion (kPlotArea.toNearestInt());
    drawCurve (g, r.shortTermBefore, axes, kBefore, 1.6f);
    drawCurve (g, r.shortTermAfter, axes, kAfter, 2.0f);
    drawDashedLevel (g, axes, target, kTarget);
    if (n.on)
        drawDashedLevel (g, axes, n.targetLufs, kAfter.darker (0.5f));
    g.restoreState();

    // With --normalize the after curve is the normalised output's.
    std::vector<LegendEntry> legend { { "before", kBefore, false },
                                      { n.on ? "after Quillmar, normalised " + signedDecibels (n.gainDb) : juce::String ("after Quillmar"), kAfter, false },
                                      { "target: Level " + juce::String (target, 1) + " dB (peak level)", kTarget, true } };
    if (n.on)
        legend.push_back ({ "normalize target: " + juce::String (n.targetLufs, 1) + " LUFS integrated", kAfter.darker (0.5f), true });
    drawLegend (g, fonts, legend);

    g.setColour (kInk);
    g.setFont (fonts.font (20.0f, true));
    g.drawText ("Short-term loudness: " + juce::File (juce::String (job.input)).getFileName(),
                juce::Rectangle<float> (kPlotArea.getX(), 16.0f, kPlotArea.getWidth(), 26.0f), juce::Justification::centredLeft);
    g.setColour (kMuted);
    g.setFont (fonts.font (14.0f));
    const auto& s = r.settings;
    // UTF-8 right arrow with a space on each side, placed between before and after values.
    const juce::String arrow (juce::CharPointer_UTF8 (" \xe2\x86\x92 "));
    const juce::String subtitle = "integrated " + oneDecimal (r.before.integratedLufs) + arrow + oneDecimal (r.after.integratedLufs)
                                  + " LUFS,  range " + oneDecimal (r.before.rangeLu) + arrow + oneDecimal (r.after.rangeLu)
                                  + " LU      Level " + juce::String (s.levelDb(), 1) + " dB, Sense " + juce::String (s.senseDb(), 1)
                                  + " dB, Amount " + juce::String (s.amountPercent(), 1) + " %, SideChain "
                                  + juce::String (s.sideChainPercent(), 1) + " %" + (s.enabled ? "" : " (bypassed)");
    g.drawText (subtitle, juce::Rectangle<float> (kPlotArea.getX(), 46.0f, kPlotArea.getWidth(), 20.0f), juce::Justification::centredLeft);
    g.drawText ("EBU R128, 3 s window", juce::Rectangle<float> (kPlotArea.getX(), 66.0f, kPlotArea.getWidth(), 18.0f),
                juce::Justification::centredLeft);
    return image;
}
} // namespace

bool writeLoudnessPlot (const Job& job, const JobResult& result, bool replace, CommitMark& mark, std::string& error)
{
    const auto* fonts = PlotFonts::get (error);
    if (fonts == nullptr)
        return false;

    juce::MemoryOutputStream png;
    juce::PNGImageFormat format;
    // The image is encoded fully in memory before the output is created, so an encoding failure
    // creates no file.
    if (! format.writeImageToStream (drawPlot (job, result, *fonts), png))
    {
        error = "cannot encode the plot";
        return false;
    }

    SafeOutput output (job.plot, replace, &mark);
    if (! output.create (error))
        return false;
    const auto* bytes = static_cast<const char*> (png.getData());
    // ::write may write fewer bytes than asked, so the loop continues from `done` until all the
    // PNG data is out.
    for (size_t done = 0; done < png.getDataSize();)
    {
        const auto n = ::write (output.descriptor(), bytes + done, png.getDataSize() - done);
        // A zero-byte write is treated as a failure too, so the loop cannot spin without progress.
        if (n <= 0)
        {
            error = systemError ("write failed");
            return false;
        }
        done += static_cast<size_t> (n);
    }
    // Success depends on the commit as well; writing the bytes alone is not enough.
    return output.commit (error);
}
} // namespace quillmar::render
