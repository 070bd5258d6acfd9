#pragma once

#include <QByteArray>

#include <optional>

namespace quillmot::crypto {

inline constexpr int aesGCMKeyBytes = 32;
inline constexpr int aesGCMNonceBytes = 12;
inline constexpr int aesGCMTagBytes = 16;

// Cryptographically random bytes; nothing when the generator fails.
std::optional<QByteArray> randomBytes(int count);

// AES-256-GCM with a fresh random 12-byte nonce. Returns the combined form
// nonce ‖ cipher text ‖ 16-byte tag, or nothing when sealing fails.
std::optional<QByteArray> sealAESGCM(const QByteArray &key, const QByteArray &plainText);

// Opens the combined form. Nothing when it is too short, was sealed under another key, or was
// altered in any byte.
std::optional<QByteArray> openAESGCM(const QByteArray &key, const QByteArray &combined);

} // namespace quillmot::crypto
