#pragma once

#include "core/Error.h"

namespace quillmot {

// Why a dictionary import (or an edit in the dictionary editor) was refused.
class TranscriptionDictionaryError : public Error {
public:
    enum class Kind {
        unsupportedVersion, // payload: the file's version
        entryLimitExceeded, // payload: the limit (30)
        invalidEntry,
    };

    // "Unsupported dictionary file version <version>."
    static TranscriptionDictionaryError unsupportedVersion(qint64 version);
    // "Dictionary cannot contain more than <limit> words."
    static TranscriptionDictionaryError entryLimitExceeded(qint64 limit);
    // "The dictionary file contains an invalid entry."
    static TranscriptionDictionaryError invalidEntry();

    Kind kind() const noexcept { return m_kind; }
    qint64 payload() const noexcept { return m_payload; }

    friend bool operator==(const TranscriptionDictionaryError &a, const TranscriptionDictionaryError &b)
    {
        return a.m_kind == b.m_kind && a.m_payload == b.m_payload;
    }

private:
    TranscriptionDictionaryError(Kind kind, QString message, qint64 payload);

    Kind m_kind;
    qint64 m_payload;
};

} // namespace quillmot
