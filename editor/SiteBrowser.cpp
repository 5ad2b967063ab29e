/*
 * Routes every page through one replaceable opener stored in a function-local static, and falls
 * back to the default browser while that opener is empty.
 */
#include "SiteBrowser.h"

namespace quillmar
{
namespace
{
std::function<void (const juce::URL&)>& browserOpener()
{
    static std::function<void (const juce::URL&)> opener;
    return opener;
}
} // namespace

void openInBrowser (const juce::URL& page)
{
    // An empty std::function tests false, so only a set opener is called here.
    if (browserOpener())
        browserOpener() (page);
    else
        page.launchInDefaultBrowser();
}

void setBrowserOpener (std::function<void (const juce::URL&)> opener)
{
    browserOpener() = std::move (opener);
}
} // namespace quillmar
