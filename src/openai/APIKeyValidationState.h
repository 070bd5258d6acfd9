#pragma once

#include <QString>

namespace quillmot {

// Where a key check stands, as a key field shows it: not checked, being checked, accepted, or
// refused with the reason to show.
struct APIKeyValidationState {
    enum class Kind { rejected, idle, checking, verified };
    Kind kind = Kind::idle;
    QString message; // why it was rejected; empty otherwise

    static APIKeyValidationState idle() { return {}; }
    static APIKeyValidationState checking() { return { Kind::checking, {} }; }
    static APIKeyValidationState verified() { return { Kind::verified, {} }; }
    static APIKeyValidationState rejected(QString message) { return { Kind::rejected, std::move(message) }; }

    // "idle", "checking", "verified" or "rejected", for the views.
    QString name() const;

    friend bool operator==(const APIKeyValidationState &, const APIKeyValidationState &) = default;
};

} // namespace quillmot
