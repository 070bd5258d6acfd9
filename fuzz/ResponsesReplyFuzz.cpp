// A 2xx reply of the Responses endpoint: the answer's text or the generated image.

#include "FuzzSupport.h"
#include "openai/OpenAIResponsesCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace quillmot;
    try {
        openai::parseResponsesReply(fuzz::bytes(data, size));
    } catch (const Error &error) {
        fuzz::checkRefusal(error);
    }
    return 0;
}
