#pragma once
// Repository functions hand back the SQL layer's error as a text instead of an
// exception: `guarded` runs the body and turns what SQLiteCpp throws into an error.
//
//   core::Result<int> count(SQLite::Database& db) {
//       return repository::guarded([&] { return SQLite::Statement(db, "...").... });
//   }

#include <exception>
#include <type_traits>

#include "core/result.hpp"

namespace repository {

template <class Body>
auto guarded(Body&& body) {
    using R = std::invoke_result_t<Body>;
    if constexpr (std::is_void_v<R>) {
        try {
            body();
            return core::Result<void>();
        } catch (const std::exception& error) {
            return core::Result<void>(core::fail(error.what()));
        }
    } else {
        try {
            return core::Result<R>(body());
        } catch (const std::exception& error) {
            return core::Result<R>(core::fail(error.what()));
        }
    }
}

}  // namespace repository
