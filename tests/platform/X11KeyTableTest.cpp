/*
 * Checks the table that ties virtual key codes to X11 keysyms, in both directions, and the
 * modifier each keysym stands for. Keys outside the table must give no result.
 */
#include "platform/x11/X11KeyTable.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>

using namespace quillmot;
using namespace quillmot::x11;

namespace {

TEST(X11KeyTable, VirtualKeysAndKeysymsMapBothWays)
{
    struct Case {
        quint16 keyCode;
        unsigned long keysym;
    };
    // Code 0 is a real key, XK_a, so zero can't be read as "no key".
    const Case cases[] = {
        { 0, XK_a },
        { 4, XK_h },
        { 6, XK_z },
        { 29, XK_0 },
        { 25, XK_9 },
        { 56, XK_Shift_L },
        { 60, XK_Shift_R },
        { 58, XK_Alt_L },
        { 61, XK_Alt_R },
        { 59, XK_Control_L },
        { 62, XK_Control_R },
        { 55, XK_Super_L },
        { 54, XK_Super_R },
        { 114, XK_Insert },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keyCode);
        EXPECT_EQ(keysymForVirtualKey(c.keyCode), c.keysym);
        EXPECT_EQ(virtualKeyForKeysym(c.keysym), c.keyCode);
    }
}

TEST(X11KeyTable, KeysWithoutACounterpart)
{
    EXPECT_FALSE(keysymForVirtualKey(63)) << "no X11 key sends fn";
    EXPECT_FALSE(keysymForVirtualKey(49)) << "the space bar is not in the key table";
    EXPECT_FALSE(virtualKeyForKeysym(XK_space));
    // The way back accepts more keysyms than the way out gives: XK_h and XK_H both lead to 4,
    // while 4 gives only XK_h.
    EXPECT_EQ(virtualKeyForKeysym(XK_H), 4) << "a shifted letter is still the letter's key";
    EXPECT_EQ(virtualKeyForKeysym(XK_ISO_Level3_Shift), 61) << "AltGr is the right Alt key";
}

TEST(X11KeyTable, ModifierKinds)
{
    EXPECT_EQ(modifierForKeysym(XK_Alt_R), ModifierFlag::option);
    // AltGr counts as option, in line with its key code 61 being that of XK_Alt_R.
    EXPECT_EQ(modifierForKeysym(XK_ISO_Level3_Shift), ModifierFlag::option);
    EXPECT_EQ(modifierForKeysym(XK_Super_R), ModifierFlag::command);
    EXPECT_EQ(modifierForKeysym(XK_Control_L), ModifierFlag::control);
    EXPECT_FALSE(modifierForKeysym(XK_a));
}

} // namespace
