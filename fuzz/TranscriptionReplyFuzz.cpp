// A 2xx reply of the transcription endpoint.

#include "FuzzSupport.h"
#include "openai/OpenAITranscriptionReply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace quillmot;
    try {
        openai::decodeTranscriptionReply(fuzz::bytes(data, size));
    } catch (const Error &error) {
        fuzz::checkRefusal(error);
    }
    return 0;
}
