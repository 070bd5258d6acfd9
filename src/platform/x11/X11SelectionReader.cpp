/*
 * Reads selections by turning the X11 exchange into callbacks: a conversion request names a hidden
 * window and a property, the owner writes its answer there, and the connection's listener passes
 * the resulting events to the transfer waiting on that property. The property atom is the key that
 * ties an event to its request, so two live transfers must not share one. Small answers end at
 * their SelectionNotify; INCR answers continue through PropertyNotify events until an empty chunk
 * arrives. The coroutine form runs over the same path and adds a timeout.
 */
#include "platform/x11/X11SelectionReader.h"

#include "core/CancellableTask.h"
#include "core/DebugLogger.h"
#include "core/Error.h"

#include <X11/Xatom.h>

#include <climits>

namespace quillmot::x11 {

X11SelectionReader::X11SelectionReader(std::shared_ptr<X11Connection> connection)
    : m_x(std::move(connection))
{
    if (!m_x || !m_x->isAlive())
        return;
    Display *display = m_x->display();
    // An InputOnly window is enough, since it only acts as requestor and carries properties, and X
    // requires depth 0 for it. PropertyChangeMask is what makes the server announce increments;
    // without it an INCR transfer would never move on.
    XSetWindowAttributes attributes {};
    attributes.event_mask = PropertyChangeMask;
    const int error = m_x->checked([&] {
        m_window = XCreateWindow(display, m_x->root(), -10, -10, 1, 1, 0, CopyFromParent, InputOnly, CopyFromParent,
            CWEventMask, &attributes);
    });
    if (error != 0) {
        DebugLogger::log(QStringLiteral("X11 selection reader: cannot create its window error=%1").arg(error));
        // XCreateWindow hands out an id even when the server rejects the window, so it must be
        // reset for isUsable() to say no.
        m_window = 0;
        return;
    }
    m_listener = m_x->addListener([this](XEvent &event) { onEvent(event); });
}

X11SelectionReader::~X11SelectionReader()
{
    if (!m_x)
        return;
    // The listener captures this, so it has to go before the object does. Transfers still pending
    // are dropped without their callbacks being run.
    if (m_listener)
        m_x->removeListener(m_listener);
    if (m_window && m_x->isAlive()) {
        XDestroyWindow(m_x->display(), m_window);
        XFlush(m_x->display());
    }
}

Window X11SelectionReader::owner(Atom selection)
{
    if (!isUsable())
        return 0;
    return XGetSelectionOwner(m_x->display(), selection);
}

Atom X11SelectionReader::freshProperty()
{
    // Atoms live as long as the server does, so the properties of finished transfers are reused
    // before a new name is interned.
    if (!m_freeProperties.isEmpty())
        return m_freeProperties.takeLast();
    // A property abandoned with its request may still be written by a late owner: it is never
    // handed out again, and each new one gets a name of its own.
    const QByteArray name = "_QUILLMOT_SELECTION_" + QByteArray::number(m_nextProperty++);
    return m_x->atom(name.constData());
}

quint64 X11SelectionReader::request(Atom selection, Atom target, Done done)
{
    if (!isUsable() || !selection || !target)
        return 0;
    const Atom property = freshProperty();
    if (!property)
        return 0;
    Transfer transfer;
    transfer.id = ++m_nextId;
    transfer.selection = selection;
    transfer.target = target;
    transfer.done = std::move(done);
    m_transfers[property] = std::move(transfer);
    // The transfer is already in the map, so the answer finds it whenever it is dispatched.
    // Nothing here waits for a reply, so without the flush the request could sit in Xlib's buffer.
    XConvertSelection(m_x->display(), selection, target, property, m_window, CurrentTime);
    XFlush(m_x->display());
    return m_nextId;
}

// Drops the callback without running it and keeps the property out of m_freeProperties. An id that
// is unknown or already finished changes nothing.
void X11SelectionReader::abandon(quint64 id)
{
    for (auto it = m_transfers.begin(); it != m_transfers.end(); ++it) {
        if (it->second.id == id) {
            m_transfers.erase(it);
            return;
        }
    }
}

void X11SelectionReader::flushRequests()
{
    // False keeps the events already queued, so answers that arrive during the round trip still
    // reach the listener.
    if (isUsable())
        XSync(m_x->display(), False);
}

QCoro::Task<std::optional<X11SelectionReader::Answer>> X11SelectionReader::convert(
    Atom selection, Atom target, std::chrono::milliseconds timeout)
{
    struct State {
        std::optional<Answer> answer;
        CancellationSource arrived;
    };
    // Shared with the callback, which may outlive this coroutine's frame while the transfer is
    // still in the map.
    auto state = std::make_shared<State>();
    const quint64 id = request(selection, target, [state](const Answer &answer) {
        state->answer = answer;
        state->arrived.cancel();
    });
    if (id == 0)
        co_return std::nullopt;
    // The callback cancels the token, which ends the sleep early with CancellationError; a sleep
    // that runs to its end means a timeout. With a timeout of zero or less there is no wait, and
    // the request is abandoned at once unless already answered. A refusal is still an answer, with
    // converted false.
    if (!state->answer && timeout.count() > 0) {
        try {
            co_await sleepFor(timeout, state->arrived.token());
        } catch (const CancellationError &) {
            // The answer came.
        }
    }
    if (!state->answer)
        abandon(id);
    co_return state->answer;
}

QList<Atom> X11SelectionReader::atomsOf(const Answer &answer)
{
    QList<Atom> atoms;
    if (!answer.converted || answer.format != 32)
        return atoms;
    const auto *items = reinterpret_cast<const unsigned long *>(answer.data.constData());
    // Xlib stores 32-bit items as longs, so where a long has 8 bytes, 24 bytes of data hold 3
    // atoms, not 6.
    const qsizetype count = answer.data.size() / qsizetype(sizeof(unsigned long));
    for (qsizetype i = 0; i < count; ++i) {
        if (items[i])
            atoms.append(Atom(items[i]));
    }
    return atoms;
}

QStringList X11SelectionReader::namesOf(const QList<Atom> &atoms)
{
    QStringList names;
    if (!isUsable() || atoms.isEmpty())
        return names;
    QList<Atom> list = atoms;
    std::vector<char *> raw(size_t(list.size()), nullptr);
    const int error = m_x->checked([&] { XGetAtomNames(m_x->display(), list.data(), int(list.size()), raw.data()); });
    for (char *name : raw) {
        // Every atom gets an entry, empty on failure, so the names stay aligned with the atoms
        // passed in.
        names.append(error == 0 && name ? QString::fromLatin1(name) : QString());
        if (name)
            XFree(name);
    }
    return names;
}

void X11SelectionReader::onEvent(XEvent &event)
{
    if (event.type == SelectionNotify && event.xselection.requestor == m_window)
        onSelectionNotify(event.xselection);
    else if (event.type == PropertyNotify && event.xproperty.window == m_window)
        onPropertyNotify(event.xproperty);
}

void X11SelectionReader::onSelectionNotify(const XSelectionEvent &event)
{
    if (event.property == None) {
        // Refused: the notice names the selection and target, not the property.
        for (auto it = m_transfers.begin(); it != m_transfers.end(); ++it) {
            Transfer &transfer = it->second;
            // A transfer in increments has already had its notice, so a refusal cannot be meant
            // for it.
            if (!transfer.incremental && transfer.selection == event.selection && transfer.target == event.target) {
                transfer.answer.converted = false;
                finish(it->first);
                return;
            }
        }
        return;
    }
    const auto it = m_transfers.find(event.property);
    if (it == m_transfers.end() || it->second.incremental) {
        // A late answer to an abandoned request: tidy up after it.
        XDeleteProperty(m_x->display(), m_window, event.property);
        XFlush(m_x->display());
        return;
    }
    Transfer &transfer = it->second;
    unsigned long items = 0;
    Answer answer;
    if (!takeProperty(event.property, answer, items)) {
        transfer.answer.converted = false;
        finish(event.property);
        return;
    }
    // An INCR property holds only a size hint, not content. It stays in the local answer and is
    // dropped, so transfer.answer.data starts out empty for the increments.
    if (answer.type == m_x->atom("INCR")) {
        // Deleting the property (done above) asks the owner for the first increment.
        transfer.incremental = true;
        transfer.answer.converted = true;
        return;
    }
    transfer.answer = answer;
    transfer.answer.converted = true;
    finish(event.property);
}

void X11SelectionReader::onPropertyNotify(const XPropertyEvent &event)
{
    if (event.state != PropertyNewValue)
        return;
    const auto it = m_transfers.find(event.atom);
    // The write that precedes a SelectionNotify raises an event here too. It must be left alone,
    // or the property would be consumed before onSelectionNotify() reads it.
    if (it == m_transfers.end() || !it->second.incremental)
        return;
    Transfer &transfer = it->second;
    Answer chunk;
    unsigned long items = 0;
    // Reading also deletes the property, which tells the owner to write the next increment.
    if (!takeProperty(event.atom, chunk, items)) {
        transfer.answer.converted = false;
        finish(event.atom);
        return;
    }
    if (items == 0) {
        finish(event.atom); // a zero-length increment ends the transfer
        return;
    }
    transfer.answer.type = chunk.type;
    transfer.answer.format = chunk.format;
    transfer.answer.data += chunk.data;
}

bool X11SelectionReader::takeProperty(Atom property, Answer &answer, unsigned long &items)
{
    unsigned char *data = nullptr;
    unsigned long after = 0;
    Atom type = 0;
    int format = 0;
    const int error = m_x->checked([&] {
        // The length counts 32-bit units, so LONG_MAX / 4 asks for the whole property in one read.
        // The server deletes a property only when the read leaves nothing behind.
        XGetWindowProperty(m_x->display(), m_window, property, 0, LONG_MAX / 4, True, AnyPropertyType, &type, &format,
            &items, &after, &data);
    });
    XPtr<unsigned char> owned(data);
    if (error != 0)
        return false;
    answer.type = type;
    answer.format = format;
    const qsizetype itemSize = format == 32 ? qsizetype(sizeof(long)) : (format == 16 ? qsizetype(sizeof(short)) : 1);
    if (data && items > 0)
        answer.data = QByteArray(reinterpret_cast<const char *>(data), qsizetype(items) * itemSize);
    return true;
}

void X11SelectionReader::finish(Atom property)
{
    const auto it = m_transfers.find(property);
    if (it == m_transfers.end())
        return;
    // The transfer is moved out and its property released before the callback runs, so the
    // callback may call request() or abandon() freely. Iterators and references to this transfer
    // are dead once finish() returns.
    Transfer transfer = std::move(it->second);
    m_transfers.erase(it);
    m_freeProperties.append(property);
    if (transfer.done)
        transfer.done(transfer.answer);
}

} // namespace quillmot::x11
