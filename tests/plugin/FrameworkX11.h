#pragma once

// The framework's table of X11 functions, for tests that stand in for the
// server's answers. The X11 headers come with it, before the rest of the
// framework, and their macros that clash with its names go again.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>
#undef None
#undef Bool
#undef Status
#undef Always
