/*
 * Builds dictionary errors through named factories; where a number matters, it goes both into the
 * message and into the payload, so callers need not parse the text.
 */
#include "model/TranscriptionDictionaryError.h"

namespace quillmot {

TranscriptionDictionaryError::TranscriptionDictionaryError(Kind kind, QString message, qint64 payload)
    : Error(std::move(message))
    , m_kind(kind)
    , m_payload(payload)
{
}

TranscriptionDictionaryError TranscriptionDictionaryError::unsupportedVersion(qint64 version)
{
    return TranscriptionDictionaryError(
        Kind::unsupportedVersion, QStringLiteral("Unsupported dictionary file version %1.").arg(version), version);
}

TranscriptionDictionaryError TranscriptionDictionaryError::entryLimitExceeded(qint64 limit)
{
    return TranscriptionDictionaryError(
        Kind::entryLimitExceeded, QStringLiteral("Dictionary cannot contain more than %1 words.").arg(limit), limit);
}

TranscriptionDictionaryError TranscriptionDictionaryError::invalidEntry()
{
    // There is no number to carry, and equality compares kind and payload, so two of these errors
    // are equal.
    return TranscriptionDictionaryError(
        Kind::invalidEntry, QStringLiteral("The dictionary file contains an invalid entry."), 0);
}

} // namespace quillmot
