// What an edit does to a secure field's kept characters, where the field itself cannot show it:
// a selection made either way, a replacement range running past the text's end, input that just
// fits or is one character too long, and input method events that bring no input.
#include "ui/SecureTextKeeper.h"

#include <QInputMethodEvent>

#include <gtest/gtest.h>

#include <optional>

using namespace quillmot;

namespace {

// "abcdef" with the caret at `cursor` and the selection from `anchor` to it.
KeptText abcdef(int cursor, int anchor = -1)
{
    anchor = anchor < 0 ? cursor : anchor;
    return { QStringLiteral("abcdef"), cursor, std::min(anchor, cursor), std::max(anchor, cursor) };
}

std::string shown(const std::optional<KeptText> &kept)
{
    if (!kept)
        return "refused";
    return QStringLiteral("%1|%2 [%3,%4]")
        .arg(kept->text.left(kept->cursor), kept->text.mid(kept->cursor))
        .arg(kept->selectionStart)
        .arg(kept->selectionEnd)
        .toStdString();
}

} // namespace

TEST(SecureTextKeeperTest, TypedTextTakesTheSelectionsPlaceOrIsRefusedWhole)
{
    struct Case {
        const char *name;
        KeptText kept;
        QString typed;
        int maximumLength;
        std::string expected;
    };
    const QList<Case> cases {
        { "at the caret", abcdef(2), QStringLiteral("XY"), 12, "abXY|cdef [4,4]" },
        { "over a selection made leftwards", abcdef(1, 4), QStringLiteral("Z"), 12, "aZ|ef [2,2]" },
        { "nothing, over a selection", abcdef(4, 1), QString(), 12, "a|ef [1,1]" },
        { "just fitting in place of its selection", abcdef(0, 2), QStringLiteral("XYZ"), 7, "XYZ|cdef [3,3]" },
        { "one character too long", abcdef(6), QStringLiteral("XY"), 7, "refused" },
        { "too long even in place of its selection", abcdef(0, 2), QStringLiteral("XYZW"), 7, "refused" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shown(withTyped(c.kept, c.typed, c.maximumLength)), c.expected);
    }
}

TEST(SecureTextKeeperTest, AnInputMethodsEditReplacesItsRangeAroundTheCaret)
{
    struct Case {
        const char *name;
        KeptText kept;
        const char *composedBefore;
        const char *composing;
        const char *commit;
        int from;
        int length;
        int maximumLength;
        std::string expected;
    };
    const QList<Case> cases {
        { "the same composing again keeps the selection", abcdef(4, 1), "k", "k", "", 0, 0, 12, "abcd|ef [1,4]" },
        { "a new composing takes the selection", abcdef(4, 1), "k", "ka", "", 0, 0, 12, "a|ef [1,1]" },
        { "a commit replacing what is before the caret", abcdef(6), "", "", "XYZ", -2, 2, 12, "abcdXYZ| [7,7]" },
        { "a commit over a selection, then its range", abcdef(5, 3), "", "", "Z", -1, 1, 12, "abZ|f [3,3]" },
        { "a range running past the end", abcdef(4), "", "", "Z", 1, 9, 12, "abcdeZ| [6,6]" },
        { "a range before the caret, nothing committed", abcdef(4), "", "", "", -3, 1, 12, "acd|ef [3,3]" },
        { "just fitting once its range gives way", abcdef(6), "", "", "XYZ", -2, 2, 7, "abcdXYZ| [7,7]" },
        { "one character too long", abcdef(6), "", "", "XY", 0, 0, 7, "refused" },
        { "a deletion in a full field", abcdef(3), "", "", "", -1, 2, 6, "ab|ef [2,2]" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QInputMethodEvent event(QString::fromLatin1(c.composing), {});
        event.setCommitString(QString::fromLatin1(c.commit), c.from, c.length);
        EXPECT_EQ(shown(withInputMethodEdit(c.kept, event, QString::fromLatin1(c.composedBefore), c.maximumLength)),
            c.expected);
    }
}
