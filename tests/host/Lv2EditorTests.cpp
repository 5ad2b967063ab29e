// The LV2 UI at a HiDPI host's scale factor (ui:scaleFactor): it asks the
// host's window for the physical pixels the panel then covers, and follows a
// new factor the host sends while it is open.

#include "X11ParentWindow.h"
#include "lv2runner/Lv2Runner.h"

#include <WindowManagerAtoms.h>

#include <gtest/gtest.h>

#include <utility>

using namespace quillmar;

TEST (Lv2Editor, AsksForTheSizeOfTheHostsScaleFactor)
{
    test::provideWindowManagerAtoms();
    host::X11ParentWindow parent (520, 1100);
    lv2::World world (QUILLMAR_LV2_BUNDLE);
    lv2::Instance instance (world, 48000.0, 512);

    lv2::Ui editor (world, instance, reinterpret_cast<unsigned long> (parent.handle()), 2.0f);
    ASSERT_FALSE (editor.sizesRequested().empty());
    EXPECT_EQ (editor.sizesRequested().back(), std::pair (520, 1100));

    editor.setScaleFactor (1.5f);
    EXPECT_EQ (editor.sizesRequested().back(), std::pair (390, 825));

    editor.setScaleFactor (1.0f);
    EXPECT_EQ (editor.sizesRequested().back(), std::pair (260, 550));
}
