#pragma once

// All six control skins, for the editor.
#include "EnableButtonLookAndFeel.h"
#include "KnobLookAndFeels.h"
#include "MainSliderLookAndFeel.h"
#include "NotificationButtonLookAndFeel.h"
