/*
 * Builds the two refusals of a sandbox run, pairing each kind with its fixed message.
 */
#include "workflows/PromptSandbox/PromptSandboxError.h"

namespace quillmot {

PromptSandboxError PromptSandboxError::emptyInput()
{
    return { Kind::emptyInput, QStringLiteral("The selected input was empty") };
}

PromptSandboxError PromptSandboxError::busy()
{
    return { Kind::busy, QStringLiteral("Another run is in progress") };
}

} // namespace quillmot
