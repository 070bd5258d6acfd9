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
    // A manifest written by us reads back equal.
    try {
        fuzz::check(VoiceRecoveryEntry::decode(entry.encoded()) == entry, "a manifest written and read again is equal");
    } catch (const Error &error) {
        std::fprintf(stderr, "The written manifest was refused: %s\n", error.what());
        fuzz::check(false, "a manifest we wrote reads back");
    }
    return 0;
}
