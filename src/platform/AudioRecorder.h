#pragma once

#include <QString>

#include <optional>

namespace quillmot {

// What a recording is made of.
struct AudioRecorderSettings {
    int sampleRate = 16000;
    int channelCount = 1;
    int bitRate = 32000;
    int complexity = 10; // encoder effort, 0 … 10
};

// Records one input device into one compressed audio file, with level metering. The steps
// follow each other: open, prepare, record, then stop. Only the thread that created it calls
// it; the capture itself runs on the recorder's own thread.
class AudioRecorder {
public:
    virtual ~AudioRecorder() = default;

    // Creates the output file (replacing one that exists) for the given input; none records from
    // the sound server's default input. Throws Error with the reason when the file cannot be made.
    virtual void open(
        const QString &path, const AudioRecorderSettings &settings, const std::optional<QString> &inputDeviceID)
        = 0;
    // Finds the input and readies it; false when there is no such input or it cannot record in
    // this format.
    virtual bool prepareToRecord() = 0;
    // Starts capturing; false when the input refused to start.
    virtual bool record() = 0;
    // True between a successful record() and stop(), unless the input failed meanwhile.
    virtual bool isRecording() const = 0;
    // Ends the capture and finishes the file; safe to call more than once.
    virtual void stop() = 0;

    // Takes the level of the samples captured since the previous update and returns how many
    // frames they were; with none, the level of the previous update stands.
    virtual qint64 updateMeters() = 0;
    // The RMS level of the last update in dBFS (0 is full scale; -160 for silence or no samples).
    virtual double averagePower() const = 0;

    // Asks for everything written so far to reach the disk; returns at once.
    virtual void syncToDisk() = 0;

    // Why the capture ended before stop(), in a sentence for the user: the file could not be
    // written (a full disk), or the input failed or went away. None while all is well. What was
    // written before stays in the file; nothing is written after.
    virtual std::optional<QString> captureFailure() const = 0;
};

} // namespace quillmot
