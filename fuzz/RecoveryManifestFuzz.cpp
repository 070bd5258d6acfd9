// A voice recovery manifest as found in the recovery folder (it may come from another machine
// through a synced Documents folder).

#include "FuzzSupport.h"
#include "voice/VoiceRecoveryEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace quillmot;
    VoiceRecoveryEntry entry;
    try {
        entry = VoiceRecoveryEntry::decode(fuzz::bytes(data, size));
    } catch (const Error &error) {
        fuzz::checkRefusal(error);
        return 0;
    }
    (void)entry.audioFilePath();

    // What we write reads back; written once more, it is the same bytes.
    try {
        const QByteArray written = entry.encoded();
        const VoiceRecoveryEntry reread = VoiceRecoveryEntry::decode(written);
        fuzz::check(reread.encoded() == written, "a manifest written and read again writes the same bytes");
    } catch (const Error &error) {
        std::fprintf(stderr, "The written manifest was refused: %s\n", error.what());
        fuzz::check(false, "a manifest we wrote reads back");
    }
    return 0;
}
