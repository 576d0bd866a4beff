/*
 * Builds the text of a failure's log line. Platform errors keep their code and message, and the
 * exception being handled is sorted by kind.
 */
#include "core/failure.hpp"

#include <exception>

namespace ostrevan {

Text platformErrorText(const PlatformError& error) {
    return u"Error " + signedDecimal(error.code) + u": " + error.message;
}

Text describeCurrentException(std::optional<TextView> exceptionPrefix, TextView unexpected) {
    try {
        // Rethrowing the active exception lets the catch clauses below pick its kind.
        throw;
    } catch (const PlatformError& error) {
        return platformErrorText(error);
    } catch (const std::exception& exception) {
        if (!exceptionPrefix) return Text(unexpected);
        return Text(*exceptionPrefix) + widen(exception.what());
    } catch (...) {
        return Text(unexpected);
    }
}

}  // namespace ostrevan
