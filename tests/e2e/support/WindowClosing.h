#pragma once

// Closing a window of the application as a person does.

#include <QString>

namespace quillmot::test {

// Closes the mapped window whose name matches `pattern` (a regular expression) with the window
// manager's close, until it is gone, then waits as long as a person takes before the next click.
// Fails the test (fatally) when there is no such window or it stays. Call it inside
// ASSERT_NO_FATAL_FAILURE.
void closeWindowAsAPerson(const QString &pattern);

} // namespace quillmot::test
