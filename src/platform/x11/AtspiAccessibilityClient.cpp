// The accessibility bus (AT-SPI 2) spoken to directly over D-Bus, every call with a time-out, so a
// program that hangs cannot hang us: a whole query is bounded by `queryBudgetMs`.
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
#include <QDBusVariant>
#include <QElapsedTimer>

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

constexpr int queryBudgetMs = 250;
constexpr int callTimeoutMs = 150;
constexpr int maxVisitedNodes = 4000;

// AT-SPI state bits (AtspiStateType).
constexpr int stateActive = 1, stateEditable = 7, stateFocused = 12, stateShowing = 25, stateReadOnly = 43;

const QString accessibleInterface = QStringLiteral("org.a11y.atspi.Accessible");
const QString textInterface = QStringLiteral("org.a11y.atspi.Text");
const QString editableTextInterface = QStringLiteral("org.a11y.atspi.EditableText");

bool hasState(const QList<uint> &words, int state)
{
    const int word = state / 32;
    return word < words.size() && (words[word] & (1u << (state % 32)));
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
        if (m_connected)
            QDBusConnection::disconnectFromBus(connectionName());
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

    AccessibilityResult<AccessibleElement> focusedElement() override;
    AccessibilityResult<QString> selectedText(const AccessibleElement &element) override;

private:
    struct Call {
        AccessibilityStatus status = AccessibilityStatus::failure;
        QList<QVariant> arguments;
        bool ok() const { return status == AccessibilityStatus::success; }
    };

    static QString connectionName() { return QStringLiteral("quillmot-accessibility-bus"); }

    // The accessibility bus, found through the session bus on first use.
    std::optional<QDBusConnection> bus()
    {
        if (m_connected) {
            QDBusConnection connection(connectionName());
            if (connection.isConnected())
                return connection;
            QDBusConnection::disconnectFromBus(connectionName());
            m_connected = false;
        }
        QString address = qEnvironmentVariable("AT_SPI_BUS_ADDRESS");
        if (address.isEmpty()) {
            auto session = QDBusConnection::sessionBus();
            if (!session.isConnected())
                return std::nullopt;
            const QDBusMessage get = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"),
                QStringLiteral("/org/a11y/bus"), QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
            const QDBusMessage reply = session.call(get, QDBus::Block, callTimeoutMs);
            if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
                return std::nullopt;
            address = reply.arguments().constFirst().toString();
        }
        QDBusConnection connection = QDBusConnection::connectToBus(address, connectionName());
        if (!connection.isConnected()) {
            QDBusConnection::disconnectFromBus(connectionName());
            return std::nullopt;
        }
        m_connected = true;
        return connection;
    }

    Call call(QDBusConnection &bus, const QString &service, const QString &path, const QString &interface,
        const QString &method, const QList<QVariant> &arguments = {})
    {
        const qint64 remaining = queryBudgetMs - m_budget.elapsed();
        if (remaining <= 0)
            return { AccessibilityStatus::timedOut, {} };
        QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
        message.setArguments(arguments);
        const QDBusMessage reply = bus.call(message, QDBus::Block, int(std::min<qint64>(remaining, callTimeoutMs)));
        if (reply.type() == QDBusMessage::ReplyMessage)
            return { AccessibilityStatus::success, reply.arguments() };
        const QString error = reply.errorName();
        if (error == QLatin1String("org.freedesktop.DBus.Error.NoReply")
            || error == QLatin1String("org.freedesktop.DBus.Error.Timeout"))
            return { AccessibilityStatus::timedOut, {} };
        if (error == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod")
            || error == QLatin1String("org.freedesktop.DBus.Error.UnknownInterface"))
            return { AccessibilityStatus::attributeUnsupported, {} };
        return { AccessibilityStatus::failure, {} };
    }

    static QList<AtspiReference> references(const Call &result)
    {
        if (result.arguments.isEmpty())
            return {};
        return qdbus_cast<QList<AtspiReference>>(result.arguments.constFirst());
    }

    static QList<uint> states(const Call &result)
    {
        if (result.arguments.isEmpty())
            return {};
        return qdbus_cast<QList<uint>>(result.arguments.constFirst());
    }

    std::unique_ptr<Workspace> m_workspace;
    bool m_connected = false;
    QElapsedTimer m_budget;
};

AccessibilityResult<AccessibleElement> AtspiAccessibilityClient::focusedElement()
{
    m_budget.start();
    auto connection = bus();
    if (!connection)
        return { AccessibilityStatus::apiDisabled, std::nullopt };

    const auto front = m_workspace->frontmostApplication();
    const qint32 ownPid = qint32(QCoreApplication::applicationPid());
    if (front && front->processIdentifier == ownPid)
        return { AccessibilityStatus::noApplication, std::nullopt }; // asking ourselves would block

    const Call desktop = call(*connection, QStringLiteral("org.a11y.atspi.Registry"),
        QStringLiteral("/org/a11y/atspi/accessible/root"), accessibleInterface, QStringLiteral("GetChildren"));
    if (!desktop.ok())
        return { desktop.status == AccessibilityStatus::timedOut ? desktop.status : AccessibilityStatus::apiDisabled,
            std::nullopt };

    // The application that owns the window in front, told by its process id.
    QList<AtspiReference> candidates;
    for (const AtspiReference &app : references(desktop)) {
        const Call pid
            = call(*connection, QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"), { app.service });
        if (pid.status == AccessibilityStatus::timedOut)
            return { AccessibilityStatus::timedOut, std::nullopt };
        if (!pid.ok() || pid.arguments.isEmpty())
            continue;
        const qint32 appPid = qint32(pid.arguments.constFirst().toUInt());
        if (appPid == ownPid)
            continue;
        if (front && front->processIdentifier > 0 && appPid != front->processIdentifier)
            continue;
        candidates.append(app);
    }
    if (candidates.isEmpty())
        return { AccessibilityStatus::noApplication, std::nullopt };

    int visited = 0;
    for (const AtspiReference &app : std::as_const(candidates)) {
        const Call windows
            = call(*connection, app.service, app.path.path(), accessibleInterface, QStringLiteral("GetChildren"));
        if (windows.status == AccessibilityStatus::timedOut)
            return { AccessibilityStatus::timedOut, std::nullopt };
        // The active window first; the others only when none says it is active.
        QList<AtspiReference> stack;
        QList<AtspiReference> inactive;
        for (const AtspiReference &window : references(windows)) {
            const Call state = call(
                *connection, window.service, window.path.path(), accessibleInterface, QStringLiteral("GetState"));
            if (state.status == AccessibilityStatus::timedOut)
                return { AccessibilityStatus::timedOut, std::nullopt };
            (hasState(states(state), stateActive) ? stack : inactive).append(window);
        }
        if (stack.isEmpty())
            stack = inactive;
        std::reverse(stack.begin(), stack.end());
        while (!stack.isEmpty() && visited < maxVisitedNodes) {
            const AtspiReference node = stack.takeLast();
            ++visited;
            const Call state
                = call(*connection, node.service, node.path.path(), accessibleInterface, QStringLiteral("GetState"));
            if (state.status == AccessibilityStatus::timedOut)
                return { AccessibilityStatus::timedOut, std::nullopt };
            const QList<uint> bits = states(state);
            if (hasState(bits, stateFocused)) {
                AccessibleElement element;
                element.service = node.service;
                element.path = node.path.path();
                const Call role
                    = call(*connection, node.service, element.path, accessibleInterface, QStringLiteral("GetRoleName"));
                if (role.ok() && !role.arguments.isEmpty())
                    element.role = role.arguments.constFirst().toString();
                const Call interfaces = call(
                    *connection, node.service, element.path, accessibleInterface, QStringLiteral("GetInterfaces"));
                const QStringList names
                    = interfaces.arguments.isEmpty() ? QStringList() : interfaces.arguments.constFirst().toStringList();
                element.hasText = names.contains(textInterface);
                element.hasEditableText = names.contains(editableTextInterface);
                element.editable = hasState(bits, stateEditable) && !hasState(bits, stateReadOnly);
                return { AccessibilityStatus::success, element };
            }
            if (!bits.isEmpty() && !hasState(bits, stateShowing))
                continue; // nothing hidden holds the focus
            const Call children
                = call(*connection, node.service, node.path.path(), accessibleInterface, QStringLiteral("GetChildren"));
            if (children.status == AccessibilityStatus::timedOut)
                return { AccessibilityStatus::timedOut, std::nullopt };
            const QList<AtspiReference> found = references(children);
            for (auto it = found.crbegin(); it != found.crend(); ++it)
                stack.append(*it);
        }
    }
    return { AccessibilityStatus::noFocusedElement, std::nullopt };
}

AccessibilityResult<QString> AtspiAccessibilityClient::selectedText(const AccessibleElement &element)
{
    m_budget.start();
    if (!element.hasText)
        return { AccessibilityStatus::attributeUnsupported, std::nullopt };
    auto connection = bus();
    if (!connection)
        return { AccessibilityStatus::apiDisabled, std::nullopt };
    const Call count
        = call(*connection, element.service, element.path, textInterface, QStringLiteral("GetNSelections"));
    if (!count.ok() || count.arguments.isEmpty())
        return { count.ok() ? AccessibilityStatus::failure : count.status, std::nullopt };
    QStringList parts;
    const int selections = count.arguments.constFirst().toInt();
    for (int i = 0; i < selections; ++i) {
        const Call range
            = call(*connection, element.service, element.path, textInterface, QStringLiteral("GetSelection"), { i });
        if (!range.ok() || range.arguments.size() < 2)
            return { range.ok() ? AccessibilityStatus::failure : range.status, std::nullopt };
        const int start = range.arguments.at(0).toInt();
        const int end = range.arguments.at(1).toInt();
        if (end <= start)
            continue;
        const Call text = call(
            *connection, element.service, element.path, textInterface, QStringLiteral("GetText"), { start, end });
        if (!text.ok() || text.arguments.isEmpty())
            return { text.ok() ? AccessibilityStatus::failure : text.status, std::nullopt };
        parts << text.arguments.constFirst().toString();
    }
    return { AccessibilityStatus::success, parts.join(QLatin1Char('\n')) };
}

} // namespace

std::unique_ptr<AccessibilityClient> createAccessibilityClient()
{
    return std::make_unique<AtspiAccessibilityClient>();
}

} // namespace quillmot::x11
