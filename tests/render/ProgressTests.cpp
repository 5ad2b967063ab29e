// The progress bar is drawn on a terminal and cleared at the end; off a
// terminal standard error stays silent (checked by the batch test).

#include "SoundFiles.h"
#include "ToolRun.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
using namespace quillmar::testing;

TEST (Progress, BarOnATerminalIsDrawnAndClearedAgain)
{
    TemporaryFolder folder;
    writeSoundFile (folder / "in.wav", programme (2, 60 * 48000, 48000), 48000, SF_FORMAT_WAV | SF_FORMAT_PCM_16);

    // script(1) runs the renderer with a terminal on its standard streams.
    const std::string command = "cd '" + folder.path + "' && script -qec '" + QUILLMAR_RENDER_BINARY
                                + " in.wav -o out.wav --bypass' /dev/null > terminal.txt 2>&1";
    ASSERT_EQ (std::system (command.c_str()), 0);

    const auto screen = readWholeFile (folder / "terminal.txt");
    EXPECT_NE (screen.find ("\r\033[K["), std::string::npos) << screen;
    EXPECT_NE (screen.find ("%  0/1 files"), std::string::npos) << screen;
    EXPECT_EQ (screen.substr (screen.size() - 4), "\r\033[K") << "the bar is cleared at the end";
}
} // namespace
