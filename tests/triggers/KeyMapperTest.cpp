/*
 * Checks the key name tables in both directions, the text and equality of hotkey errors, and the
 * string form of completion sound ids. A name is lower-cased and looked up for its code; the way
 * back uses a smaller table in which each code has a single name. The tests share no fixture and
 * can run in any order.
 */
#include "triggers/KeyMapper.h"
#include "triggers/CompletionSoundID.h"
#include "triggers/HotKeyError.h"

#include <gtest/gtest.h>

using namespace quillmot;

TEST(KeyMapperTest, NamesResolveAfterLowerCasing)
{
    struct Case {
        const char *name;
        std::optional<quint32> code;
    };
    // Several names may share a code: "Cmd" and "Super" both give 55. An empty optional stands for
    // a name the table does not hold.
    const Case cases[] = {
        { "A", 0 }, { "Cmd", 55 }, { "RIGHT_OPTION", 61 }, { "k", 40 }, { "7", 26 }, { "alt", 58 }, { "ctrl", 59 },
        { "fn", 63 }, { "Super", 55 }, { "left_super", 55 }, { "RIGHT_SUPER", 54 }, { "space", std::nullopt },
        { "return", std::nullopt }, { "f1", std::nullopt }, { "-", std::nullopt }, { "", std::nullopt },
        { " a", std::nullopt }, // nothing is trimmed
    };
    for (const Case &c : cases)
        EXPECT_EQ(KeyMapper::keyCode(QString::fromUtf8(c.name)), c.code) << c.name;
}

TEST(KeyMapperTest, ReverseTableSkipsTheAliases)
{
    // The three checks hang together: 51 names less 6 aliases leave 45, so a new alias changes the
    // first and the last, a new plain key the first two.
    EXPECT_EQ(KeyMapper::keyCodes().size(), 51);
    EXPECT_EQ(KeyMapper::keyNamesByCode().size(), 45);
    EXPECT_EQ(KeyMapper::reverseLookupAliases(),
        (QSet<QString> { "alt", "cmd", "ctrl", "super", "left_super", "right_super" }));

    EXPECT_EQ(KeyMapper::keyName(58), QString("option"));
    EXPECT_EQ(KeyMapper::keyName(55), QString("command"));
    EXPECT_EQ(KeyMapper::keyName(59), QString("control"));
    // "RIGHT_SUPER" resolves to 54 too, but as an alias it never comes back from the code.
    EXPECT_EQ(KeyMapper::keyName(54), QString("right_command"));
    EXPECT_EQ(KeyMapper::keyName(63), QString("fn"));
    EXPECT_EQ(KeyMapper::keyName(0), QString("a"));
    EXPECT_EQ(KeyMapper::keyName(49), std::nullopt);

    // Every name that is not an alias comes back from its own code.
    for (auto it = KeyMapper::keyCodes().cbegin(); it != KeyMapper::keyCodes().cend(); ++it) {
        // Two plain names sharing a code would fail here, as the code can return just one of them.
        if (!KeyMapper::reverseLookupAliases().contains(it.key()))
            EXPECT_EQ(KeyMapper::keyName(quint16(it.value())), it.key());
    }
}

TEST(HotKeyErrorTest, MessagesCarryTheirPayload)
{
    const HotKeyError unsupported = HotKeyError::unsupportedKey("space");
    EXPECT_EQ(unsupported.message(), QString("Unsupported hotkey key: space"));
    EXPECT_EQ(unsupported.kind(), HotKeyError::Kind::unsupportedKey);
    EXPECT_EQ(unsupported.keyName(), QString("space"));
    EXPECT_STREQ(unsupported.what(), "Unsupported hotkey key: space");

    EXPECT_EQ(HotKeyError::registrationFailed(-9878).message(), QString("Failed to register hotkey, OSStatus: -9878"));
    EXPECT_EQ(HotKeyError::handlerInstallFailed(2).message(), QString("Failed to install hotkey handler, OSStatus: 2"));
    EXPECT_EQ(HotKeyError::registrationFailed(1), HotKeyError::registrationFailed(1));
    // The same status under another kind is a different error, so equality must look beyond the
    // number.
    EXPECT_FALSE(HotKeyError::registrationFailed(1) == HotKeyError::handlerInstallFailed(1));
}

TEST(CompletionSoundIDTest, NamesRoundTripAndAreCaseSensitive)
{
    EXPECT_EQ(allCompletionSoundIDs.size(), 14u);
    for (const CompletionSoundID id : allCompletionSoundIDs)
        EXPECT_EQ(fromString<CompletionSoundID>(toString(id)), id) << toString(id).toStdString();
    EXPECT_EQ(toString(CompletionSoundID::warmUITone), QString("warmUITone"));
    EXPECT_EQ(fromString<CompletionSoundID>("bubblePop"), CompletionSoundID::bubblePop);
    // Unlike key names, sound ids are not lower-cased before the lookup.
    EXPECT_EQ(fromString<CompletionSoundID>("BubblePop"), std::nullopt);
    EXPECT_EQ(fromString<CompletionSoundID>(""), std::nullopt);
}
