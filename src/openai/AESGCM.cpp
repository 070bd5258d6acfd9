/*
 * Encrypts and decrypts byte arrays with AES-256-GCM through OpenSSL and supplies random bytes.
 * Sealing returns one array made of nonce, cipher text and tag, and opening cuts it apart again by
 * the fixed lengths at both ends. A failed step gives nothing instead of partial output, and the
 * cipher context is freed on every way out by its smart pointer.
 */
#include "openai/AESGCM.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

namespace quillmot::crypto {
namespace {

struct ContextDeleter {
    void operator()(EVP_CIPHER_CTX *context) const { EVP_CIPHER_CTX_free(context); }
};
using Context = std::unique_ptr<EVP_CIPHER_CTX, ContextDeleter>;

const unsigned char *bytes(const QByteArray &data)
{
    return reinterpret_cast<const unsigned char *>(data.constData());
}

// The non-const data() detaches a shared array first, so writing through this pointer cannot alter
// another copy.
unsigned char *bytes(QByteArray &data)
{
    return reinterpret_cast<unsigned char *>(data.data());
}

} // namespace

std::optional<QByteArray> randomBytes(int count)
{
    QByteArray result(count, Qt::Uninitialized);
    if (RAND_bytes(bytes(result), count) != 1)
        return std::nullopt;
    return result;
}

std::optional<QByteArray> sealAESGCM(const QByteArray &key, const QByteArray &plainText)
{
    // OpenSSL receives only a pointer to the key, so a shorter one would be read past its end.
    if (key.size() != aesGCMKeyBytes)
        return std::nullopt;
    // Each call draws a new nonce, because using one twice with the same key breaks GCM. It also
    // makes equal plain texts seal differently.
    const auto nonce = randomBytes(aesGCMNonceBytes);
    if (!nonce)
        return std::nullopt;
    Context context(EVP_CIPHER_CTX_new());
    // The cipher is chosen first and the key and nonce are loaded last, since the nonce length has
    // to be set in between.
    if (!context || EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, aesGCMNonceBytes, nullptr) != 1
        || EVP_EncryptInit_ex(context.get(), nullptr, nullptr, bytes(key), bytes(*nonce)) != 1)
        return std::nullopt;

    // GCM output is as long as its input, so the extra room is spare and the resize below drops
    // it: 5 bytes in leave 5 bytes of cipher text.
    QByteArray cipherText(plainText.size() + aesGCMTagBytes, Qt::Uninitialized);
    int written = 0;
    int finalWritten = 0;
    if (EVP_EncryptUpdate(context.get(), bytes(cipherText), &written, bytes(plainText), int(plainText.size())) != 1
        || EVP_EncryptFinal_ex(context.get(), bytes(cipherText) + written, &finalWritten) != 1)
        return std::nullopt;
    cipherText.resize(written + finalWritten);

    QByteArray tag(aesGCMTagBytes, Qt::Uninitialized);
    // The tag covers all the data and exists only once EVP_EncryptFinal_ex has succeeded.
    if (EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, aesGCMTagBytes, bytes(tag)) != 1)
        return std::nullopt;
    return *nonce + cipherText + tag;
}

std::optional<QByteArray> openAESGCM(const QByteArray &key, const QByteArray &combined)
{
    // Exactly nonce plus tag is accepted: that is an empty plain text in sealed form.
    if (key.size() != aesGCMKeyBytes || combined.size() < aesGCMNonceBytes + aesGCMTagBytes)
        return std::nullopt;
    const QByteArray nonce = combined.left(aesGCMNonceBytes);
    const QByteArray cipherText = combined.mid(aesGCMNonceBytes, combined.size() - aesGCMNonceBytes - aesGCMTagBytes);
    QByteArray tag = combined.right(aesGCMTagBytes);

    Context context(EVP_CIPHER_CTX_new());
    if (!context || EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, aesGCMNonceBytes, nullptr) != 1
        || EVP_DecryptInit_ex(context.get(), nullptr, nullptr, bytes(key), bytes(nonce)) != 1)
        return std::nullopt;

    QByteArray plainText(cipherText.size() + aesGCMTagBytes, Qt::Uninitialized);
    int written = 0;
    // The decrypted bytes are still unverified here and must not leave the function before the
    // final step succeeds.
    if (EVP_DecryptUpdate(context.get(), bytes(plainText), &written, bytes(cipherText), int(cipherText.size())) != 1)
        return std::nullopt;
    // The expected tag has to be in place before EVP_DecryptFinal_ex, which compares against it.
    if (EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, aesGCMTagBytes, bytes(tag)) != 1)
        return std::nullopt;
    int finalWritten = 0;
    // The tag is checked here: any altered byte, or another key, fails.
    if (EVP_DecryptFinal_ex(context.get(), bytes(plainText) + written, &finalWritten) != 1)
        return std::nullopt;
    plainText.resize(written + finalWritten);
    return plainText;
}

} // namespace quillmot::crypto
