/*
 * Checks that keepHelperIdentities carries ids from an earlier list of helpers into a freshly
 * loaded one, matching them by storage file name. The one scenario runs twice: the first pass
 * mixes unchanged, renamed, new and clashing helpers, and the second feeds the first result back
 * in as the previous list to show that the ids have settled.
 */
#include "model/HelperIdentity.h"

#include <gtest/gtest.h>

using namespace quillmot;

namespace {

// The default argument is evaluated at each call, so two calls for the same file give different
// ids, just as two reads would.
Helper fromFile(const QString &name, const QString &file, QUuid id = QUuid::createUuid())
{
    return Helper({ .id = id, .name = name, .prompt = QStringLiteral("Do it."), .storageFileName = file });
}

} // namespace

TEST(HelperIdentityTest, AHelperReadAgainFromItsFileKeepsItsIdAndOthersKeepTheirOwn)
{
    const QList<Helper> previous = {
        fromFile(QStringLiteral("Voice Note"), QStringLiteral("voice-note.md")),
        fromFile(QStringLiteral("Fix"), QStringLiteral("fix.md")),
        fromFile(QStringLiteral("Old"), QStringLiteral("old.md")), // its file is gone
        fromFile(QStringLiteral("Sum"), QStringLiteral("sum.md")),
    };
    const QUuid namedInItsFile = QUuid::createUuid();
    QList<Helper> loaded = {
        fromFile(QStringLiteral("Voice Note"), QStringLiteral("voice-note.md")),
        fromFile(QStringLiteral("Fix Grammar"), QStringLiteral("fix.md")), // renamed inside: still the file
        fromFile(QStringLiteral("Old"), QStringLiteral("old-2.md")), // another file of the same name
        fromFile(QStringLiteral("New"), QStringLiteral("new.md")),
        // A hand-written file that names the id another file's helper had: neither gets it twice.
        fromFile(QStringLiteral("Copy"), QStringLiteral("copy.md"), previous.at(3).id),
        fromFile(QStringLiteral("Sum"), QStringLiteral("sum.md")),
        fromFile(QStringLiteral("Named"), QStringLiteral("named.md"), namedInItsFile),
    };
    // The call below changes the list in place, so this copy is what tells a kept id from a
    // carried one.
    const QList<Helper> asRead = loaded;
    keepHelperIdentities(loaded, previous);

    EXPECT_EQ(loaded.at(0).id, previous.at(0).id);
    EXPECT_EQ(loaded.at(1).id, previous.at(1).id);
    EXPECT_EQ(loaded.at(2).id, asRead.at(2).id);
    EXPECT_EQ(loaded.at(3).id, asRead.at(3).id);
    // Copy brought Sum's earlier id in its own text and holds on to it, so Sum, though matched by
    // file name, stays with its fresh id.
    EXPECT_EQ(loaded.at(4).id, previous.at(3).id);
    EXPECT_EQ(loaded.at(5).id, asRead.at(5).id);
    EXPECT_EQ(loaded.at(6).id, namedInItsFile);
    QSet<QUuid> ids;
    for (qsizetype i = 0; i < loaded.size(); ++i) {
        ids.insert(loaded.at(i).id);
        Helper unchanged = asRead.at(i); // nothing but the id changes
        unchanged.id = loaded.at(i).id;
        EXPECT_EQ(loaded.at(i), unchanged);
    }
    EXPECT_EQ(ids.size(), loaded.size());

    // Read a third time: the same ids again.
    QList<Helper> again = asRead;
    // Even copy.md gets a random id here, so it can find its identity only through its file name.
    for (Helper &helper : again)
        helper.id = helper.storageFileName == QStringLiteral("named.md") ? namedInItsFile : QUuid::createUuid();
    keepHelperIdentities(again, loaded);
    for (qsizetype i = 0; i < again.size(); ++i)
        EXPECT_EQ(again.at(i).id, loaded.at(i).id) << again.at(i).name.toStdString();
}
