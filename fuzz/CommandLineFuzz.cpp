// The program's arguments, as a shell hands them over (NUL-separated here).

#include "FuzzSupport.h"
#include "app/CommandLine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace quillmot;
    QStringList arguments;
    for (const QByteArray &argument : fuzz::bytes(data, size).split('\0'))
        arguments << QString::fromLocal8Bit(argument);
    const CommandLineRequest request = readCommandLine(arguments);
    // A refusal says what was wrong; anything else says nothing.
    fuzz::check((request.action == CommandLineRequest::Action::refuse) == !request.message.isEmpty(),
        "a message exactly when refused");
    return 0;
}
