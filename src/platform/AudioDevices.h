#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace quillmot {

// One input of the sound server that can record (a microphone, a line in, a virtual source).
struct AudioInputDevice {
    quint32 index = 0; // the server's number for it, valid while it stays plugged in
    QString uniqueID; // the server's name for it: stable, and what the settings store
    QString name; // the description people read
    std::optional<QString> transport; // "builtIn", "usb", "bluetooth", "virtual", or the bus named
    quint32 inputChannels = 0;
    std::optional<quint32> nominalSampleRate;

    friend bool operator==(const AudioInputDevice &, const AudioInputDevice &) = default;
};

// The sound server's inputs. Reading them never changes them.
class AudioDevices {
public:
    virtual ~AudioDevices() = default;

    // Every input with at least one channel, in the server's order; monitors of outputs are not
    // inputs. Empty when the server cannot be reached.
    virtual QList<AudioInputDevice> inputDevices() = 0;
    // The unique id of the server's default input; none when unknown.
    virtual std::optional<QString> defaultInputID() = 0;
    // The input the audio toolkit offers as its default, as "name/uniqueID"; none when it has none.
    virtual std::optional<QString> toolkitDefaultInput() = 0;
};

} // namespace quillmot
