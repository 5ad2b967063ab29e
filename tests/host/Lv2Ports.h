#pragma once

// The LV2 plug-ins as a test host addresses them: their URIs, and the five
// settings' control ports in the units the editor shows.

#include <string>

namespace quillmar::host
{
inline std::string lv2StereoUri() { return QUILLMAR_LV2_URI; }
inline std::string lv2MonoUri() { return std::string (QUILLMAR_LV2_URI) + "-mono"; }

struct Lv2Setting
{
    const char* symbol;
    double minimum, maximum;

    // The port value for a parameter's normalised value.
    float portValue (double normalised) const { return (float) (minimum + normalised * (maximum - minimum)); }
};

// In the processor's parameter order: Enable, Level, Sense, Amount, SideChain.
inline constexpr Lv2Setting kLv2Settings[] {
    { "enabled", 0.0, 1.0 }, { "level", -12.0, 0.0 }, { "sense", -60.0, -30.0 }, { "amount", 0.0, 100.0 }, { "sidechain", 0.0, 100.0 },
};
} // namespace quillmar::host
