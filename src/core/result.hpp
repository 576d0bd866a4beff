#pragma once
// Failures travel as values: the error is the text the user or the front end sees.

#include <expected>
#include <string>
#include <utility>

namespace core {

template <class T>
using Result = std::expected<T, std::string>;

// Builds the error side of a Result: `return core::fail("Database not ready");`
inline std::unexpected<std::string> fail(std::string message) {
    return std::unexpected<std::string>(std::move(message));
}

}  // namespace core

// Propagates an error from an expression returning a Result<void>.
//   TRY_VOID(write_file(path, text));
#define TRY_VOID(expr)                                                   \
    do {                                                                 \
        auto&& try_result_ = (expr);                                     \
        if (!try_result_) return ::core::fail(std::move(try_result_).error()); \
    } while (0)

// Binds the value of a Result or propagates its error (GNU statement expression,
// available in g++ and clang).
//   auto text = TRY(read_file(path));
#define TRY(expr)                                                        \
    ({                                                                   \
        auto&& try_result_ = (expr);                                     \
        if (!try_result_) return ::core::fail(std::move(try_result_).error()); \
        std::move(try_result_).value();                                  \
    })
