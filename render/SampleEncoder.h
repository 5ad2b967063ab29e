#pragma once

#include <cstdint>
#include <vector>

namespace quillmar::render
{
// One block of samples in the output's sample type, interleaved: integers
// left-justified in 32 bits (as libsndfile takes them), or floats, or doubles.
struct EncodedSamples
{
    const int32_t* integers = nullptr;
    const float* floats = nullptr;
    const double* doubles = nullptr;
    int frames = 0;
};

// Samples over full scale that an integer output had to clip.
struct Clipping
{
    int64_t samples = 0;
    double largest = 0.0; // the largest magnitude among them, linear (full scale 1)
};

// Rounds the processor's samples into the output's sample type, the way
// every figure about the output must see them: integers scaled by
// 2^(bits-1), rounded to the nearest (after TPDF dither of one step either
// way, if asked), clipped to the type's range and counted; floats rounded to
// float. The samples as written come back as a reader reads them, where
// `written` is not null.
class SampleEncoder
{
public:
    SampleEncoder (int format, int numChannels, bool dither);

    template <typename Sample>
    EncodedSamples encode (const Sample* const* channels, Sample* const* written, int count);

    const Clipping& clipping() const { return clipped; }

    // The most the rounding can move one sample (full scale 1), dither included.
    static double largestError (int format, bool dither);

private:
    double ditherStep();

    int bits, numChannels;
    bool doubles, dither;
    uint64_t noise;
    Clipping clipped;
    std::vector<int32_t> integerSamples;
    std::vector<float> floatSamples;
    std::vector<double> doubleSamples;
};
} // namespace quillmar::render
