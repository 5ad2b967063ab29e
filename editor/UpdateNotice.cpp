// The editor's update check and its two dialogs: the update notice and the
// About dialog. Everything here runs on the message thread.

#include "PluginEditor.h"

#include "DialogTexts.h"
#include "PreferredLanguage.h"
#include "SiteBrowser.h"
#include "UpdateSite.h"

namespace
{
using EditorPointer = juce::Component::SafePointer<QuillmarAudioProcessorEditor>;
using AlertPointer = juce::Component::SafePointer<juce::AlertWindow>;

// The framework calls a dialog's callback even after the dialog or the editor
// that owns it is gone (the host closed the window, or a newer dialog replaced
// it). Only a callback whose editor and window both still exist goes on.
bool stillOpen (const EditorPointer& editor, const AlertPointer& window)
{
    return editor != nullptr && window != nullptr;
}

void endDialog (juce::AlertWindow& window, int result)
{
    window.exitModalState (result);
    window.setVisible (false);
}

void showAbout (QuillmarAudioProcessorEditor& editor, const quillmar::DialogTexts& texts)
{
    editor.aboutAlert = std::make_unique<juce::AlertWindow> (texts.aboutTitle, texts.aboutMessage,
                                                              juce::MessageBoxIconType::NoIcon, nullptr);
    auto& window = *editor.aboutAlert;
    window.addButton (texts.aboutButton, 1);

    window.enterModalState (true,
                            juce::ModalCallbackFunction::create ([editorPointer = EditorPointer (&editor),
                                                                  windowPointer = AlertPointer (&window)] (int result)
                            {
                                if (stillOpen (editorPointer, windowPointer))
                                    endDialog (*windowPointer, result);
                            }),
                            false);
    window.grabKeyboardFocus();
}

void showUpdateNotice (QuillmarAudioProcessorEditor& editor, const quillmar::DialogTexts& texts)
{
    editor.updateAlert = std::make_unique<juce::AlertWindow> (texts.noticeTitle, texts.noticeMessage,
                                                               juce::MessageBoxIconType::WarningIcon, nullptr);
    auto& window = *editor.updateAlert;
    window.addButton (texts.noticeYesButton, 1);
    window.addButton (texts.noticeNoButton, 2);

    window.enterModalState (true,
                            juce::ModalCallbackFunction::create ([editorPointer = EditorPointer (&editor),
                                                                  windowPointer = AlertPointer (&window),
                                                                  &texts] (int result)
                            {
                                if (! stillOpen (editorPointer, windowPointer))
                                    return;

                                endDialog (*windowPointer, result);

                                if (result == 1)
                                {
                                    if (const auto site = quillmar::updateSiteRoot(); site.isNotEmpty())
                                        quillmar::openInBrowser (juce::URL (quillmar::siteRootPage (site)));
                                }
                                else
                                {
                                    showAbout (*editorPointer, texts);
                                }
                            }),
                            false);
    window.grabKeyboardFocus();
}
} // namespace

void QuillmarAudioProcessorEditor::showAboutDialog()
{
    // The language is read at every click, so a change shows at the next one.
    const auto& texts = quillmar::dialogTextsFor (quillmar::preferredLanguage());

    if (updateAvailable.load())
        showUpdateNotice (*this, texts);
    else
        showAbout (*this, texts);
}

// Started last, once the window is complete; the constructor never waits for it.
void QuillmarAudioProcessorEditor::startUpdateCheck()
{
    updateAvailable = quillmar::UpdateAnswer (quillmar::startUpdateCheck (quillmar::updateSiteRoot()));
}
