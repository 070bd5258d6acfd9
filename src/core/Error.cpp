/*
 * Turns a captured exception into text or a cancelled flag by rethrowing it and letting the catch
 * clauses sort it by type.
 */
#include "core/Error.h"

namespace quillmot {

QString describeError(const std::exception_ptr &error)
{
    if (!error)
        return {};
    // `Error` derives from `std::exception`, so its clause must come first to be reached.
    try {
        std::rethrow_exception(error);
    } catch (const Error &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

bool isCancellation(const std::exception_ptr &error)
{
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const CancellationError &) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace quillmot
