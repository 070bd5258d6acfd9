#pragma once

// The controller's handles on the API key and the model client (no client without a key).

#include <memory>

namespace quillmot {

class OpenAIAPIKeyStoring;
class OpenAIAPIKeyTesting;
class OpenAIClient;

struct OpenAIAccessState {
    std::shared_ptr<OpenAIAPIKeyStoring> apiKeyStore;
    std::shared_ptr<OpenAIAPIKeyTesting> apiKeyValidator;
    std::shared_ptr<OpenAIClient> client;
};

} // namespace quillmot
