// The accessibility bus (AT-SPI 2) spoken to directly over D-Bus. Every call is asynchronous and
// has a time-out, so a program that hangs or builds its tree slowly never stops our event loop;
// a whole query is bounded by `queryBudgetMs`.
#include "platform/AccessibilityClient.h"
#include "platform/Workspace.h"
#include "platform/x11/X11Platform.h"

#include "core/DebugLogger.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QElapsedTimer>

#include <QCoroSignal>

namespace quillmot::x11 {

// One object on the accessibility bus, as AT-SPI passes references: (service, path).
struct AtspiReference {
    QString service;
    QDBusObjectPath path;
};

QDBusArgument &operator<<(QDBusArgument &argument, const AtspiReference &reference)
{
    argument.beginStructure();
    argument << reference.service << reference.path;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, AtspiReference &reference)
{
    argument.beginStructure();
    argument >> reference.service >> reference.path;
    argument.endStructure();
    return argument;
}

} // namespace quillmot::x11

Q_DECLARE_METATYPE(quillmot::x11::AtspiReference)

namespace quillmot::x11 {
namespace {

// Generous: the queries no longer block anything, and a browser that is still building its tree
// answers in a few hundred milliseconds.
constexpr int queryBudgetMs = 600;
constexpr int callTimeoutMs = 400;
constexpr int maxVisitedNodes = 4000;
constexpr int maxTextSubtreeNodes = 200;

// AT-SPI state bits (AtspiStateType).
constexpr int stateActive = 1, stateEditable = 7, stateFocused = 12, stateShowing = 25, stateReadOnly = 43;

const QString accessibleInterface = QStringLiteral("org.a11y.atspi.Accessible");
const QString textInterface = QStringLiteral("org.a11y.atspi.Text");
const QString editableTextInterface = QStringLiteral("org.a11y.atspi.EditableText");
// Named once: GCC 12 cannot compile a string literal macro inside an awaited call.
const QString methodGetChildren = QStringLiteral("GetChildren");
const QString methodGetState = QStringLiteral("GetState");
const QString methodGetRoleName = QStringLiteral("GetRoleName");
const QString methodGetInterfaces = QStringLiteral("GetInterfaces");
const QString methodGetNSelections = QStringLiteral("GetNSelections");
const QString methodGetSelection = QStringLiteral("GetSelection");
const QString methodGetText = QStringLiteral("GetText");
const QString methodGetConnectionUnixProcessID = QStringLiteral("GetConnectionUnixProcessID");
const QString registryService = QStringLiteral("org.a11y.atspi.Registry");
const QString registryRootPath = QStringLiteral("/org/a11y/atspi/accessible/root");
const QString busService = QStringLiteral("org.freedesktop.DBus");
const QString busPath = QStringLiteral("/org/freedesktop/DBus");

bool hasState(const QList<uint> &words, int state)
{
    const int word = state / 32;
    return word < words.size() && (words[word] & (1u << (state % 32)));
}

QString connectionName()
{
    return QStringLiteral("quillmot-accessibility-bus");
}

// One query: the bus it speaks on and the time it may take in all.
struct Query {
    QDBusConnection bus;
    QElapsedTimer started;

    qint64 remainingMs() const { return queryBudgetMs - started.elapsed(); }
};

struct Call {
    AccessibilityStatus status = AccessibilityStatus::failure;
    QList<QVariant> arguments;
    bool ok() const { return status == AccessibilityStatus::success; }
};

// One method call; the coroutine waits for its reply while the event loop goes on.
QCoro::Task<Call> call(std::shared_ptr<Query> query, QString service, QString path, QString interface, QString method,
    QList<QVariant> arguments = {})
{
    const qint64 remaining = query->remainingMs();
    if (remaining <= 0)
        co_return Call { AccessibilityStatus::timedOut, {} };
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    QDBusPendingCall pending = query->bus.asyncCall(message, int(std::min<qint64>(remaining, callTimeoutMs)));
    if (!pending.isFinished()) {
        QDBusPendingCallWatcher watcher(pending);
        co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
    }
    const QDBusMessage reply = pending.reply();
    if (reply.type() == QDBusMessage::ReplyMessage)
        co_return Call { AccessibilityStatus::success, reply.arguments() };
    const QString error = reply.errorName();
    if (error == QLatin1String("org.freedesktop.DBus.Error.NoReply")
        || error == QLatin1String("org.freedesktop.DBus.Error.Timeout"))
        co_return Call { AccessibilityStatus::timedOut, {} };
    if (error == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod")
        || error == QLatin1String("org.freedesktop.DBus.Error.UnknownInterface"))
        co_return Call { AccessibilityStatus::attributeUnsupported, {} };
    co_return Call { AccessibilityStatus::failure, {} };
}

QCoro::Task<Call> accessibleCall(std::shared_ptr<Query> query, const AtspiReference &node, QString method)
{
    return call(std::move(query), node.service, node.path.path(), accessibleInterface, std::move(method));
}

QList<AtspiReference> references(const Call &result)
{
    if (result.arguments.isEmpty())
        return {};
    return qdbus_cast<QList<AtspiReference>>(result.arguments.constFirst());
}

QList<uint> states(const Call &result)
{
    if (result.arguments.isEmpty())
        return {};
    return qdbus_cast<QList<uint>>(result.arguments.constFirst());
}

// A focused node, described as far as the time allowed.
QCoro::Task<AccessibleElement> describe(std::shared_ptr<Query> query, AtspiReference node, QList<uint> bits)
{
    AccessibleElement element;
    element.service = node.service;
    element.path = node.path.path();
    const Call role = co_await accessibleCall(query, node, methodGetRoleName);
    if (role.ok() && !role.arguments.isEmpty())
        element.role = role.arguments.constFirst().toString();
    const Call interfaces = co_await accessibleCall(query, node, methodGetInterfaces);
    const QStringList names
        = interfaces.arguments.isEmpty() ? QStringList() : interfaces.arguments.constFirst().toStringList();
    element.hasText = names.contains(textInterface);
    element.hasEditableText = names.contains(editableTextInterface);
    element.editable = hasState(bits, stateEditable) && !hasState(bits, stateReadOnly);
    co_return element;
}

// Where the walk found the focus: the first focused node and the deepest focused one below it
// that offers text. Editors often sit inside a focused frame that offers none (a filler), and
// reading the frame would say "nothing selectable" while the editor knows its selection.
struct FocusFound {
    std::optional<AccessibleElement> first;
    std::optional<AccessibleElement> deepestWithText;

    std::optional<AccessibleElement> best() const { return deepestWithText ? deepestWithText : first; }
};

QCoro::Task<AccessibilityResult<AccessibleElement>> findFocused(
    std::shared_ptr<Query> query, std::optional<qint32> frontPid, qint32 ownPid)
{
    FocusFound found;
    // Out of time or nodes: what was found so far is the answer, else the reason.
    auto ending = [&](AccessibilityStatus status) -> AccessibilityResult<AccessibleElement> {
        if (const auto element = found.best())
            return { AccessibilityStatus::success, element };
        return { status, std::nullopt };
    };

    const Call desktop
        = co_await call(query, registryService, registryRootPath, accessibleInterface, methodGetChildren);
    if (!desktop.ok())
        co_return AccessibilityResult<AccessibleElement> {
            desktop.status == AccessibilityStatus::timedOut ? desktop.status : AccessibilityStatus::apiDisabled,
            std::nullopt
        };

    // The application that owns the window in front, told by its process id.
    QList<AtspiReference> candidates;
    for (const AtspiReference &app : references(desktop)) {
        // A braced list inside an awaited call does not compile with GCC 12: the arguments are built first.
        const QList<QVariant> service { app.service };
        const Call pid
            = co_await call(query, busService, busPath, busService, methodGetConnectionUnixProcessID, service);
        if (pid.status == AccessibilityStatus::timedOut)
            co_return ending(AccessibilityStatus::timedOut);
        if (!pid.ok() || pid.arguments.isEmpty())
            continue;
        const qint32 appPid = qint32(pid.arguments.constFirst().toUInt());
        if (appPid == ownPid)
            continue;
        if (frontPid && *frontPid > 0 && appPid != *frontPid)
            continue;
        candidates.append(app);
    }
    if (candidates.isEmpty())
        co_return AccessibilityResult<AccessibleElement> { AccessibilityStatus::noApplication, std::nullopt };

    int visited = 0;
    for (const AtspiReference &app : std::as_const(candidates)) {
        const Call windows = co_await accessibleCall(query, app, methodGetChildren);
        if (windows.status == AccessibilityStatus::timedOut)
            co_return ending(AccessibilityStatus::timedOut);
        // The active window first; the others only when none says it is active.
        QList<AtspiReference> stack;
        QList<AtspiReference> inactive;
        for (const AtspiReference &window : references(windows)) {
            const Call state = co_await accessibleCall(query, window, methodGetState);
            if (state.status == AccessibilityStatus::timedOut)
                co_return ending(AccessibilityStatus::timedOut);
            (hasState(states(state), stateActive) ? stack : inactive).append(window);
        }
        if (stack.isEmpty())
            stack = inactive;
        std::reverse(stack.begin(), stack.end());
        while (!stack.isEmpty() && visited < maxVisitedNodes) {
            const AtspiReference node = stack.takeLast();
            ++visited;
            const Call state = co_await accessibleCall(query, node, methodGetState);
            if (state.status == AccessibilityStatus::timedOut)
                co_return ending(AccessibilityStatus::timedOut);
            const QList<uint> bits = states(state);
            if (!bits.isEmpty() && !hasState(bits, stateShowing))
                continue; // nothing hidden holds the focus
            if (hasState(bits, stateFocused)) {
                const AccessibleElement element = co_await describe(query, node, bits);
                if (found.first && element.hasText) {
                    found.deepestWithText = element; // the editor inside the focused frame
                    break;
                }
                if (!found.first) {
                    found.first = element;
                    if (element.hasText) {
                        found.deepestWithText = element;
                        // A text node rarely holds another; a large document is not searched.
                        visited = std::max(visited, maxVisitedNodes - maxTextSubtreeNodes);
                    }
                    // Only what lies inside the focused node can say more. A toolkit may mark
                    // several nodes focused in there (tabs, buttons): the first that offers
                    // text is the one the keyboard types into.
                    stack.clear();
                }
            }
            const Call children = co_await accessibleCall(query, node, methodGetChildren);
            if (children.status == AccessibilityStatus::timedOut)
                co_return ending(AccessibilityStatus::timedOut);
            const QList<AtspiReference> inside = references(children);
            for (auto it = inside.crbegin(); it != inside.crend(); ++it)
                stack.append(*it);
        }
        if (found.first)
            break;
    }
    co_return ending(AccessibilityStatus::noFocusedElement);
}

QCoro::Task<AccessibilityResult<QString>> readSelection(std::shared_ptr<Query> query, AccessibleElement element)
{
    const Call count = co_await call(query, element.service, element.path, textInterface, methodGetNSelections);
    if (!count.ok() || count.arguments.isEmpty())
        co_return AccessibilityResult<QString> { count.ok() ? AccessibilityStatus::failure : count.status,
            std::nullopt };
    QStringList parts;
    const int selections = count.arguments.constFirst().toInt();
    for (int i = 0; i < selections; ++i) {
        const QList<QVariant> index { i };
        const Call range
            = co_await call(query, element.service, element.path, textInterface, methodGetSelection, index);
        if (!range.ok() || range.arguments.size() < 2)
            co_return AccessibilityResult<QString> { range.ok() ? AccessibilityStatus::failure : range.status,
                std::nullopt };
        const int start = range.arguments.at(0).toInt();
        const int end = range.arguments.at(1).toInt();
        if (end <= start)
            continue;
        const QList<QVariant> bounds { start, end };
        const Call text = co_await call(query, element.service, element.path, textInterface, methodGetText, bounds);
        if (!text.ok() || text.arguments.isEmpty())
            co_return AccessibilityResult<QString> { text.ok() ? AccessibilityStatus::failure : text.status,
                std::nullopt };
        parts << text.arguments.constFirst().toString();
    }
    co_return AccessibilityResult<QString> { AccessibilityStatus::success, parts.join(QLatin1Char('\n')) };
}

// Whether our connection to the accessibility bus is open; shared with the queries in flight,
// which may outlive the client at shutdown.
struct BusState {
    bool connected = false;
};

// The accessibility bus, found through the session bus on first use.
QCoro::Task<std::optional<QDBusConnection>> openBus(std::shared_ptr<BusState> state)
{
    if (state->connected) {
        QDBusConnection connection(connectionName());
        if (connection.isConnected())
            co_return connection;
        QDBusConnection::disconnectFromBus(connectionName());
        state->connected = false;
    }
    QString address = qEnvironmentVariable("AT_SPI_BUS_ADDRESS");
    if (address.isEmpty()) {
        auto session = QDBusConnection::sessionBus();
        if (!session.isConnected())
            co_return std::nullopt;
        const QDBusMessage get = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"),
            QStringLiteral("/org/a11y/bus"), QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
        QDBusPendingCall pending = session.asyncCall(get, callTimeoutMs);
        if (!pending.isFinished()) {
            QDBusPendingCallWatcher watcher(pending);
            co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
        }
        const QDBusMessage reply = pending.reply();
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            co_return std::nullopt;
        address = reply.arguments().constFirst().toString();
    }
    if (state->connected) // another query connected while this one asked for the address
        co_return QDBusConnection(connectionName());
    QDBusConnection connection = QDBusConnection::connectToBus(address, connectionName());
    if (!connection.isConnected()) {
        QDBusConnection::disconnectFromBus(connectionName());
        co_return std::nullopt;
    }
    state->connected = true;
    co_return connection;
}

class AtspiAccessibilityClient final : public AccessibilityClient {
public:
    AtspiAccessibilityClient()
        : m_workspace(createWorkspace())
    {
        qDBusRegisterMetaType<AtspiReference>();
        qDBusRegisterMetaType<QList<AtspiReference>>();
    }

    ~AtspiAccessibilityClient() override
    {
        if (m_bus->connected)
            QDBusConnection::disconnectFromBus(connectionName());
        m_bus->connected = false;
    }

    bool isProcessTrusted() const override { return hasKeyboardAccess(); }

    bool requestAccessibility() override
    {
        auto session = QDBusConnection::sessionBus();
        if (!session.isConnected()) {
            DebugLogger::log(QStringLiteral("Accessibility switch: no session bus"));
            return false;
        }
        QDBusMessage set = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"),
            QStringLiteral("/org/a11y/bus"), QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
        set << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled")
            << QVariant::fromValue(QDBusVariant(true));
        const QDBusMessage reply = session.call(set, QDBus::Block, 1000);
        if (reply.type() == QDBusMessage::ErrorMessage) {
            DebugLogger::log(QStringLiteral("Accessibility switch failed: ") + reply.errorMessage());
            return false;
        }
        return true;
    }

    bool isAccessibilitySupportOn() const override
    {
        auto session = QDBusConnection::sessionBus();
        if (!session.isConnected())
            return false;
        QDBusMessage get = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"),
            QStringLiteral("/org/a11y/bus"), QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled");
        // Short: a desktop without the accessibility bus answers at once, and the wizard asks
        // this each time it comes to the front.
        const QDBusMessage reply = session.call(get, QDBus::Block, 500);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            DebugLogger::log(QStringLiteral("Accessibility support query failed: ") + reply.errorMessage());
            return false;
        }
        return reply.arguments().constFirst().value<QDBusVariant>().variant().toBool();
    }

    QCoro::Task<AccessibilityResult<AccessibleElement>> focusedElement() override
    {
        // Everything that needs this object is read before the first wait: the client may be
        // gone when the replies come in.
        const auto front = m_workspace->frontmostApplication();
        const qint32 ownPid = qint32(QCoreApplication::applicationPid());
        if (front && front->processIdentifier == ownPid)
            co_return AccessibilityResult<AccessibleElement> { AccessibilityStatus::noApplication, std::nullopt };
        const std::optional<qint32> frontPid = front ? std::optional<qint32>(front->processIdentifier) : std::nullopt;
        QElapsedTimer started;
        started.start();
        const auto bus = co_await openBus(m_bus);
        if (!bus)
            co_return AccessibilityResult<AccessibleElement> { AccessibilityStatus::apiDisabled, std::nullopt };
        auto query = std::make_shared<Query>(Query { *bus, started });
        co_return co_await findFocused(std::move(query), frontPid, ownPid);
    }

    QCoro::Task<AccessibilityResult<QString>> selectedText(AccessibleElement element) override
    {
        if (!element.hasText)
            co_return AccessibilityResult<QString> { AccessibilityStatus::attributeUnsupported, std::nullopt };
        QElapsedTimer started;
        started.start();
        const auto bus = co_await openBus(m_bus);
        if (!bus)
            co_return AccessibilityResult<QString> { AccessibilityStatus::apiDisabled, std::nullopt };
        auto query = std::make_shared<Query>(Query { *bus, started });
        co_return co_await readSelection(std::move(query), std::move(element));
    }

private:
    std::unique_ptr<Workspace> m_workspace;
    std::shared_ptr<BusState> m_bus = std::make_shared<BusState>();
};

} // namespace

std::unique_ptr<AccessibilityClient> createAccessibilityClient()
{
    return std::make_unique<AtspiAccessibilityClient>();
}

} // namespace quillmot::x11
