#pragma once

#include "core/Error.h"

namespace quillmot {

// A file of the history, output or usage stores could not be read, decoded or written.
class StorageError : public Error {
public:
    using Error::Error;
};

// A stored JSON value does not have the form its record needs. The message names the key and
// the problem ("the key "kind" has the unknown value "Workflow""); readers of whole files wrap
// it with the file and the position.
class JsonDecodingError : public StorageError {
public:
    using StorageError::StorageError;
};

} // namespace quillmot
