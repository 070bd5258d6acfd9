#pragma once

// Reads X selections (CLIPBOARD, PRIMARY) on our own connection without ever blocking: each
// conversion request is answered through the event loop, large answers arrive in increments,
// and a caller gives up on an owner that does not answer. Qt's clipboard would wait for it, up
// to seconds, with the event loop stopped.

#include "platform/x11/X11Connection.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QStringList>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace quillmot::x11 {

class X11SelectionReader {
public:
    // The owner's answer to one request.
    struct Answer {
        bool converted = false; // false: the owner refused the target
        Atom type = 0;
        int format = 0; // 8, 16 or 32 bits per item
        QByteArray data; // as Xlib hands it over: 32-bit items are stored as longs
    };
    using Done = std::function<void(const Answer &)>;

    explicit X11SelectionReader(std::shared_ptr<X11Connection> connection);
    ~X11SelectionReader();
    X11SelectionReader(const X11SelectionReader &) = delete;
    X11SelectionReader &operator=(const X11SelectionReader &) = delete;

    bool isUsable() const { return m_window != 0 && m_x && m_x->isAlive(); }
    X11Connection &connection() { return *m_x; }

    // The window that holds a selection now; 0 when none does.
    Window owner(Atom selection);
    // Asks the owner of `selection` for `target`; `done` runs once, on the main thread, with the
    // answer. 0 when the request could not be sent.
    quint64 request(Atom selection, Atom target, Done done);
    // Stops waiting for a request; a late answer is dropped.
    void abandon(quint64 id);
    // Makes sure the server has taken every request sent so far: an owner that loses the
    // selection afterwards still answers them.
    void flushRequests();

    // One request, waited for at most `timeout`; none when no answer came in time.
    QCoro::Task<std::optional<Answer>> convert(Atom selection, Atom target, std::chrono::milliseconds timeout);

    // The atoms of a TARGETS answer, and their names.
    static QList<Atom> atomsOf(const Answer &answer);
    QStringList namesOf(const QList<Atom> &atoms);

private:
    struct Transfer {
        quint64 id = 0;
        Atom selection = 0;
        Atom target = 0;
        Done done;
        bool incremental = false;
        Answer answer;
    };

    void onEvent(XEvent &event);
    void onSelectionNotify(const XSelectionEvent &event);
    void onPropertyNotify(const XPropertyEvent &event);
    // Reads and deletes the property; false when it could not be read.
    bool takeProperty(Atom property, Answer &answer, unsigned long &items);
    void finish(Atom property);
    Atom freshProperty();

    std::shared_ptr<X11Connection> m_x;
    Window m_window = 0;
    int m_listener = 0;
    quint64 m_nextId = 0;
    int m_nextProperty = 0;
    QList<Atom> m_freeProperties;
    std::map<Atom, Transfer> m_transfers; // by the property the answer goes to
};

} // namespace quillmot::x11
