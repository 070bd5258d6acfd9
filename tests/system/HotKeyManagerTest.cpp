/*
 * Registers shortcuts through the manager at a fake hot key center and sends presses back the
 * other way. The manager numbers the shortcuts of a pass from 1 in list order, and the callback
 * receives that number, so a number means something just within its own pass. Failures arrive as
 * HotKeyError, and the kind, status and text are checked. What the center still holds afterwards
 * shows which shortcuts were released, kept or not attempted.
 */
#include "system/HotKeyManager.h"
#include "support/platform/FakeHotKeyCenter.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace quillmot;
using quillmot::test::FakeHotKeyCenter;

namespace {

constexpr quint32 keyH = 4, keyK = 40, key1 = 18;
constexpr quint32 superShift = CarbonModifier::command | CarbonModifier::shift;

// The defaulted comparison lets whole vectors of events be compared in one expectation.
struct Event {
    quint32 id;
    HotKeyEventKind kind;
    bool operator==(const Event &) const = default;
};

TEST(HotKeyManager, NumbersRegistrationsFromOneAndRenumbersOnEveryPass)
{
    FakeHotKeyCenter center;
    HotKeyManager manager(center);
    std::vector<Event> events;
    auto record = [&](quint32 id, HotKeyEventKind kind) { events.push_back({ id, kind }); };

    manager.registerHotKeys({ { keyH, superShift }, { keyK, superShift }, { key1, CarbonModifier::option } }, record);
    ASSERT_EQ(center.activeEntries().size(), 3);
    center.send(key1, CarbonModifier::option, HotKeyEventKind::pressed);
    center.send(key1, CarbonModifier::option, HotKeyEventKind::released);
    // The shortcut stands third in the list, so both its press and its release carry 3.
    EXPECT_EQ(events, (std::vector<Event> { { 3, HotKeyEventKind::pressed }, { 3, HotKeyEventKind::released } }));

    events.clear();
    // keyH moves from place 1 to place 2, so the 2 it reports below can come from the new
    // numbering alone. keyK is left out, and sending it finds no taker.
    manager.registerHotKeys({ { key1, CarbonModifier::option }, { keyH, superShift } }, record);
    EXPECT_EQ(center.activeEntries().size(), 2) << "the three earlier shortcuts are released first";
    EXPECT_EQ(center.installCalls, 1) << "the event source stays installed";
    center.send(keyH, superShift, HotKeyEventKind::pressed);
    EXPECT_FALSE(center.send(keyK, superShift, HotKeyEventKind::pressed));
    EXPECT_EQ(events, (std::vector<Event> { { 2, HotKeyEventKind::pressed } }));
}

TEST(HotKeyManager, RefusedShortcutStopsThePassAndKeepsEarlierOnes)
{
    FakeHotKeyCenter center;
    // Chosen to be the middle one of three, so the test shows both what came before the refusal
    // and what would have followed.
    center.refused = std::make_pair(keyK, superShift);
    HotKeyManager manager(center);

    try {
        manager.registerHotKeys({ { keyH, superShift }, { keyK, superShift }, { key1, superShift } }, {});
        FAIL() << "expected a registration failure";
    } catch (const HotKeyError &error) {
        EXPECT_EQ(error.kind(), HotKeyError::Kind::registrationFailed);
        EXPECT_EQ(error.status(), 10);
        EXPECT_EQ(error.message(), QStringLiteral("Failed to register hotkey Super+Shift+K, X error: 10"));
    }
    EXPECT_EQ(manager.lastFailedShortcut(), QStringLiteral("Super+Shift+K"));
    // The refused shortcut leaves no entry either, so the one that remains is keyH.
    ASSERT_EQ(center.entries().size(), 1) << "the third shortcut is never attempted";
    EXPECT_TRUE(center.entries().front()->active) << "the first stays registered until the manager goes";
}

// Only a refusal of the window system reads as its error; two of our own shortcuts on one
// combination (two helpers given the same shortcut by hand) say that instead.
TEST(HotKeyManager, RefusalsSayWhoRefused)
{
    struct Case {
        const char *name;
        std::vector<HotKeyRegistration> registrations;
        std::optional<int> refusedStatus; // the combination keyK + Super+Shift is refused with it
        int status;
        const char *message;
    };
    // In the first case nothing is set to be refused: the first keyK registers, and the second
    // collides with it. The other two are refused by the fake with the given status. All three
    // share one error kind, so the status and the message are what tells them apart.
    const Case cases[] = {
        { "twoHelpersOneShortcut", { { keyH, superShift }, { keyK, superShift }, { keyK, superShift } }, std::nullopt,
            HotKeyCenter::statusAlreadyRegistered,
            "Failed to register hotkey Super+Shift+K: two of Quillmot's shortcuts use this combination" },
        { "heldByAnotherProgram", { { keyK, superShift } }, 10, 10,
            "Failed to register hotkey Super+Shift+K, X error: 10" },
        { "noSuchKeyOnTheLayout", { { keyK, superShift } }, HotKeyCenter::statusNoSuchKey,
            HotKeyCenter::statusNoSuchKey,
            "Failed to register hotkey Super+Shift+K: no key of the current keyboard layout types it" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeHotKeyCenter center;
        // The refusal has to be in place before the pass starts; without a status the fake's
        // settings stay as they are.
        if (c.refusedStatus) {
            center.refused = std::make_pair(keyK, superShift);
            center.refusedStatus = *c.refusedStatus;
        }
        HotKeyManager manager(center);
        try {
            manager.registerHotKeys(c.registrations, {});
            // Records the failure and goes on, where FAIL would return and skip the remaining
            // cases.
            ADD_FAILURE() << "registered";
        } catch (const HotKeyError &error) {
            EXPECT_EQ(error.kind(), HotKeyError::Kind::registrationFailed);
            EXPECT_EQ(error.status(), c.status);
            EXPECT_EQ(error.message(), QString::fromUtf8(c.message));
        }
    }
}

TEST(HotKeyManager, EventSourceFailureRegistersNothing)
{
    FakeHotKeyCenter center;
    // The event source is installed before any shortcut is registered, so this failure leaves the
    // center without entries.
    center.installStatus = -1;
    HotKeyManager manager(center);
    try {
        manager.registerHotKeys({ { keyH, superShift } }, {});
        FAIL() << "expected a handler failure";
    } catch (const HotKeyError &error) {
        EXPECT_EQ(error.kind(), HotKeyError::Kind::handlerInstallFailed);
        EXPECT_EQ(error.message(), QStringLiteral("Failed to install hotkey handler, OSStatus: -1"));
    }
    EXPECT_TRUE(center.entries().isEmpty());
}

TEST(HotKeyManager, DestroyingTheManagerReleasesItsShortcutsAndSilencesLateEvents)
{
    FakeHotKeyCenter center;
    // Declared outside the block because the callback holds a reference to it and is called after
    // the manager is gone.
    int calls = 0;
    {
        HotKeyManager manager(center);
        manager.registerHotKeys({ { keyH, superShift } }, [&](quint32, HotKeyEventKind) { ++calls; });
    }
    EXPECT_TRUE(center.activeEntries().isEmpty());
    // The entry is no longer active but still in the center's list with its callback. Calling it
    // must not reach into the destroyed manager or through to the caller's function.
    center.entries().front()->onEvent(HotKeyEventKind::pressed); // an event still queued
    EXPECT_EQ(calls, 0);
}

TEST(HotKeyManager, DescribesShortcutsWithLinuxKeyNames)
{
    // command reads as Super and option as Alt. The names have a fixed order, Super before Shift
    // and Alt before Ctrl, with the key last.
    EXPECT_EQ(HotKeyManager::describe({ keyH, superShift }), QStringLiteral("Super+Shift+H"));
    EXPECT_EQ(HotKeyManager::describe({ key1, CarbonModifier::option | CarbonModifier::control }),
        QStringLiteral("Alt+Ctrl+1"));
}

} // namespace
