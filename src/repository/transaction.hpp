#pragma once
// Several writes that stand or fall together: `body` runs inside one
// transaction, committed when it succeeds and rolled back when it fails.
//
//   return repository::in_transaction(db, [&]() -> core::Result<std::int64_t> { ... });

#include <SQLiteCpp/Transaction.h>

#include <exception>
#include <type_traits>

#include "core/result.hpp"

namespace repository {

template <class Body>
auto in_transaction(SQLite::Database& db, Body&& body) -> std::invoke_result_t<Body> {
    try {
        SQLite::Transaction transaction(db);
        auto result = body();
        if (result) transaction.commit();
        return result;
    } catch (const std::exception& error) {
        return core::fail(error.what());
    }
}

}  // namespace repository
