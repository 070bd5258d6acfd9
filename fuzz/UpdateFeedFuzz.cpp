// The update feed as downloaded.

#include "FuzzSupport.h"
#include "app/Updater.h"

// Feeds arbitrary bytes to the feed parser; a thrown Error goes to checkRefusal, while other
// exception types escape.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace quillmot;
    try {
        parseUpdateFeed(fuzz::bytes(data, size));
    } catch (const Error &error) {
        fuzz::checkRefusal(error);
    }
    return 0;
}
