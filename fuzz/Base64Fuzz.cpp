// The sealed API key as stored: strict Base64 of nonce, cipher text and tag, opened with the key.

#include "FuzzSupport.h"
#include "openai/AESGCM.h"
#include "openai/StrictBase64.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace quillmot;
    const QByteArray text = fuzz::bytes(data, size);
    const std::optional<QByteArray> decoded = decodeBase64Strictly(text);
    if (!decoded)
        return 0;
    // Only the one spelling of the bytes is accepted, so damage is never decoded into other bytes.
    fuzz::check(decoded->toBase64() == text, "accepted Base64 is canonical");
    static const QByteArray key(crypto::aesGCMKeyBytes, '\x5a');
    const std::optional<QByteArray> opened = crypto::openAESGCM(key, *decoded);
    if (opened) {
        fuzz::check(opened->size() == decoded->size() - crypto::aesGCMNonceBytes - crypto::aesGCMTagBytes,
            "an opened key is the sealed value without its nonce and tag");
    }
    return 0;
}
