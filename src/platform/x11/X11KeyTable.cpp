#include "platform/x11/X11KeyTable.h"

#include "triggers/KeyMapper.h"

#include <X11/keysym.h>

namespace quillmot::x11 {
namespace {

struct ModifierKey {
    quint16 keyCode;
    unsigned long keysym;
    ModifierFlag flag;
};

// The modifier keys of the key table, left then right.
constexpr ModifierKey modifierKeys[] = {
    { 56, XK_Shift_L, ModifierFlag::shift },
    { 60, XK_Shift_R, ModifierFlag::shift },
    { 58, XK_Alt_L, ModifierFlag::option },
    { 61, XK_Alt_R, ModifierFlag::option },
    { 59, XK_Control_L, ModifierFlag::control },
    { 62, XK_Control_R, ModifierFlag::control },
    { 55, XK_Super_L, ModifierFlag::command },
    { 54, XK_Super_R, ModifierFlag::command },
};

// Keys outside the key table that synthetic strokes need: Insert (where the Help key sits on the
// keyboards whose codes the table uses) for pasting into terminals.
constexpr quint16 insertKeyCode = 114;

} // namespace

std::optional<unsigned long> keysymForVirtualKey(quint16 keyCode)
{
    for (const ModifierKey &key : modifierKeys) {
        if (key.keyCode == keyCode)
            return key.keysym;
    }
    if (keyCode == insertKeyCode)
        return XK_Insert;
    const auto name = KeyMapper::keyName(keyCode);
    if (!name || name->size() != 1)
        return std::nullopt;
    const QChar c = name->at(0);
    if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
        return XK_a + (c.unicode() - 'a');
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
        return XK_0 + (c.unicode() - '0');
    return std::nullopt;
}

std::optional<quint16> virtualKeyForKeysym(unsigned long keysym)
{
    for (const ModifierKey &key : modifierKeys) {
        if (key.keysym == keysym)
            return key.keyCode;
    }
    switch (keysym) {
    case XK_Escape: // not in the key table, but monitors watch for it to cancel a workflow
        return 53;
    // Neither are these; the keyboard-driven panels act on them.
    case XK_Return:
        return 36;
    case XK_KP_Enter:
        return 76;
    case XK_Tab:
    case XK_ISO_Left_Tab:
        return 48;
    case XK_Down:
        return 125;
    case XK_Up:
        return 126;
    case XK_Insert:
        return insertKeyCode;
    case XK_ISO_Level3_Shift: // AltGr sits where the right Alt key is
    case XK_Meta_R:
        return 61;
    case XK_Meta_L:
        return 58;
    case XK_Hyper_L:
        return 55;
    case XK_Hyper_R:
        return 54;
    default:
        break;
    }
    unsigned long lower = keysym;
    if (keysym >= XK_A && keysym <= XK_Z)
        lower = keysym - XK_A + XK_a;
    if (lower >= XK_a && lower <= XK_z)
        return KeyMapper::keyCode(QString(QChar(char16_t('a' + (lower - XK_a))))).value_or(0xFFFF);
    if (keysym >= XK_0 && keysym <= XK_9)
        return KeyMapper::keyCode(QString(QChar(char16_t('0' + (keysym - XK_0))))).value_or(0xFFFF);
    return std::nullopt;
}

std::optional<ModifierFlag> modifierForKeysym(unsigned long keysym)
{
    for (const ModifierKey &key : modifierKeys) {
        if (key.keysym == keysym)
            return key.flag;
    }
    switch (keysym) {
    case XK_ISO_Level3_Shift:
    case XK_Meta_L:
    case XK_Meta_R:
        return ModifierFlag::option;
    case XK_Hyper_L:
    case XK_Hyper_R:
        return ModifierFlag::command;
    default:
        return std::nullopt;
    }
}

} // namespace quillmot::x11
