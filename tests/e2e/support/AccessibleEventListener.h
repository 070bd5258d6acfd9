#pragma once
// Included after <atspi/atspi.h>, which its includer sets Qt's "signals" keyword aside for.

#include <QByteArray>
#include <QtGlobal>

#include <functional>

namespace quillmot::test {

// Listens on the bus, for as long as it lives, for events of one type from one process: `heard`
// gets each one's source and first detail while the event loop runs; `heardEvent`, the whole
// event (its type, and what it carries in `any_data`). A type may name a whole class ("object:").
class AccessibleEventListener {
public:
    using Heard = std::function<void(AtspiAccessible *source, int detail1)>;
    using HeardEvent = std::function<void(const AtspiEvent &event)>;

    AccessibleEventListener(qint64 pid, const char *eventType, Heard heard)
        : m_pid(pid)
        , m_eventType(eventType)
        , m_heard(std::move(heard))
    {
        listen();
    }
    AccessibleEventListener(qint64 pid, const char *eventType, HeardEvent heardEvent)
        : m_pid(pid)
        , m_eventType(eventType)
        , m_heardEvent(std::move(heardEvent))
    {
        listen();
    }
    ~AccessibleEventListener()
    {
        if (m_listener) {
            atspi_event_listener_deregister(m_listener, m_eventType.constData(), nullptr);
            g_object_unref(m_listener);
        }
    }
    AccessibleEventListener(const AccessibleEventListener &) = delete;
    AccessibleEventListener &operator=(const AccessibleEventListener &) = delete;

private:
    void listen()
    {
        static const bool ready = atspi_init() >= 0;
        if (!ready)
            return;
        m_listener = atspi_event_listener_new(&AccessibleEventListener::onEvent, this, nullptr);
        atspi_event_listener_register(m_listener, m_eventType.constData(), nullptr);
    }

    static void onEvent(AtspiEvent *event, void *data)
    {
        auto *self = static_cast<AccessibleEventListener *>(data);
        if (event->source && qint64(atspi_accessible_get_process_id(event->source, nullptr)) == self->m_pid) {
            if (self->m_heard)
                self->m_heard(event->source, event->detail1);
            else
                self->m_heardEvent(*event);
        }
        g_boxed_free(atspi_event_get_type(), event);
    }

    qint64 m_pid;
    QByteArray m_eventType;
    Heard m_heard;
    HeardEvent m_heardEvent;
    AtspiEventListener *m_listener = nullptr;
};

} // namespace quillmot::test
