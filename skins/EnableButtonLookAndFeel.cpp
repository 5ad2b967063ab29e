/*
 * Leaves the tick box undrawn; only the click area remains.
 */
#include "EnableButtonLookAndFeel.h"

void CustomLookAndFeel_EnableBtn::drawTickBox (juce::Graphics&, juce::Component&, float, float, float, float,
                                               bool, bool, bool, bool)
{
}
