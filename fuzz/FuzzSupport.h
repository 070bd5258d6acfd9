#pragma once

// What every fuzz target shares: the input as the bytes a file or a reply would give, and the
// rules a reader must keep whatever it is given. A reader may refuse its input only by throwing
// one of the system's errors, with a message for the user; anything else that escapes (another
// exception, a crash, a sanitizer finding) ends the run and libFuzzer keeps the input. A broken
// property aborts the same way, after saying which.

#include "core/Error.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace quillmot::fuzz {

// A copy, as QFile::readAll or a network reply hands it over.
inline QByteArray bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
}

inline void check(bool holds, const char *property)
{
    if (holds)
        return;
    std::fprintf(stderr, "Broken property: %s\n", property);
    std::abort();
}

// A refusal must say what was wrong.
inline void checkRefusal(const Error &error)
{
    check(!error.message().trimmed().isEmpty(), "a refusal carries a message");
}

} // namespace quillmot::fuzz
