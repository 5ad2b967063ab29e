#pragma once

// A session's state of the stereo plug-in as the LV2 build of 1.1.0 saved it,
// before the settings were control ports (sessions/, the plug-in's URI there
// written PLUGIN), with this build's URI: the processor's block holds Enable
// on, Level 0.25, Sense 0.4, Amount 0.7 and SideChain 0.35.

#include <fstream>
#include <sstream>
#include <string>

namespace quillmar::host
{
inline std::string lv2SessionSavedBeforeThePorts (const std::string& file)
{
    std::ifstream in (std::string (QUILLMAR_TEST_SESSIONS) + "/" + file);
    std::stringstream text;
    text << in.rdbuf();
    auto turtle = text.str();
    for (auto at = turtle.find ("PLUGIN"); at != std::string::npos; at = turtle.find ("PLUGIN", at))
        turtle.replace (at, 6, QUILLMAR_LV2_URI);
    return turtle;
}
} // namespace quillmar::host
