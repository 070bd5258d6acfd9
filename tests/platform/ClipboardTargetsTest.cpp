/*
 * Checks which of the targets a clipboard owner offers are kept, and under which MIME type. Each
 * row's offered list goes through clipboardTargetsWorthKeeping, and keptNames flattens the result
 * into strings to compare with the expected list. The latin1 flag does not show in those strings,
 * so it is checked on its own at the end.
 */
#include "platform/ClipboardTargets.h"

#include <gtest/gtest.h>

using namespace quillmot;

namespace {

// Keeps the order and any duplicates of the result, so one list comparison covers choice, MIME
// type, order and repeats: UTF8_STRING kept as text/plain reads "UTF8_STRING -> text/plain".
QStringList keptNames(const QStringList &offered)
{
    QStringList names;
    for (const KeptClipboardTarget &target : clipboardTargetsWorthKeeping(offered))
        names << target.target + QStringLiteral(" -> ") + target.mimeType;
    return names;
}

TEST(ClipboardTargets, OwnersOffersAreCutToWhatIsWorthKeeping)
{
    struct Case {
        const char *name;
        QStringList offered;
        // Order counts: in the "files" row UTF8_STRING is offered last but expected first.
        QStringList kept;
    };
    const QList<Case> cases = {
        { "a GTK image: one PNG, no BMP or icon variants, no protocol targets",
            { "TIMESTAMP", "TARGETS", "MULTIPLE", "SAVE_TARGETS", "image/png", "image/jpeg", "image/bmp", "image/x-bmp",
                "image/x-MS-bmp", "image/x-icon", "image/tiff" },
            { "image/png -> image/png" } },
        { "GTK text: UTF-8 once (its plain text types carry CRLF)",
            { "TIMESTAMP", "TARGETS", "MULTIPLE", "GTK_TEXT_BUFFER_CONTENTS", "application/x-gtk-text-buffer-rich-text",
                "UTF8_STRING", "COMPOUND_TEXT", "TEXT", "STRING", "text/plain;charset=utf-8", "text/plain" },
            { "UTF8_STRING -> text/plain",
                "application/x-gtk-text-buffer-rich-text -> "
                "application/x-gtk-text-buffer-rich-text" } },
        { "a Qt owner lists some targets twice",
            { "TIMESTAMP", "TARGETS", "MULTIPLE", "text/html", "text/plain", "UTF8_STRING", "text/html",
                "application/x-qt-image", "image/png", "TARGETS" },
            { "UTF8_STRING -> text/plain", "text/html -> text/html", "image/png -> image/png" } },
        { "no PNG: the first image type stands for the image", { "image/jpeg", "image/bmp" },
            { "image/jpeg -> image/jpeg" } },
        { "only Latin-1 text", { "TARGETS", "STRING" }, { "STRING -> text/plain" } },
        { "nothing but the protocol", { "TARGETS", "TIMESTAMP", "MULTIPLE", "DELETE" }, {} },
        { "files", { "text/uri-list", "x-special/gnome-copied-files", "UTF8_STRING" },
            { "UTF8_STRING -> text/plain", "text/uri-list -> text/uri-list",
                "x-special/gnome-copied-files -> x-special/gnome-copied-files" } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(keptNames(c.offered), c.kept);
    }
    // STRING and UTF8_STRING are both kept as text/plain, so only this flag tells their encodings
    // apart. front() needs a list that is not empty.
    EXPECT_TRUE(clipboardTargetsWorthKeeping({ "STRING" }).front().latin1);
    EXPECT_FALSE(clipboardTargetsWorthKeeping({ "UTF8_STRING" }).front().latin1);
}

} // namespace
