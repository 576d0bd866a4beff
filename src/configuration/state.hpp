#pragma once
// The application's managed state: the one database connection, shared by every
// thread behind one lock, and the access operations `db` / `db_mut` through which
// all code reaches it.
//
//   auto automations = state.db([&](SQLite::Database& conn) {
//       return repository::automation_repository::list_automations(conn);
//   });
//
// Rules for the operation handed to `db` / `db_mut`:
//  - it runs on the calling thread with the lock held, so it does its slow work
//    (model calls, events, files) after returning, never inside;
//  - it never calls `db` / `db_mut` again: a nested access would wait on itself.
//    It is refused with an error instead of deadlocking;
//  - an exception escaping it is turned into an error result; the lock is released
//    and the next access works.
// Before setup stores the connection every access returns the error
// "Database not initialized".

#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <utility>

#include "core/result.hpp"

namespace SQLite {
class Database;
}

namespace configuration::state {

namespace detail {
template <class T>
struct is_result : std::false_type {};
template <class T>
struct is_result<core::Result<T>> : std::true_type {};

// An operation returning Result<T> keeps its type; any other R becomes Result<R>.
template <class R>
using access_result_t = std::conditional_t<is_result<R>::value, R, core::Result<R>>;
}  // namespace detail

class AppState;

// Implemented by everything that can reach the managed state (the application
// handle, the state itself).
class ServiceAccess {
public:
    virtual ~ServiceAccess() = default;

    // Both forms give the operation the connection with exclusive access; `db`
    // is meant for reads, `db_mut` for writes.
    template <class Op>
    auto db(Op&& op) const;
    template <class Op>
    auto db_mut(Op&& op) const { return db(std::forward<Op>(op)); }

protected:
    virtual AppState& app_state() const = 0;
};

class AppState final : public ServiceAccess {
public:
    AppState();
    ~AppState() override;
    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;

    // Stores the connection opened at setup; it stays for the life of the process.
    // The caller gives up its own reference: all use goes through the lock.
    void set_connection(std::shared_ptr<SQLite::Database> connection);

    // Runs `op` with the connection under the lock (see the rules above).
    template <class Op>
    auto with_connection(Op&& op);

protected:
    AppState& app_state() const override { return const_cast<AppState&>(*this); }

private:
    // Marks the calling thread as holding this state's lock while alive.
    class HolderMark {
    public:
        explicit HolderMark(const AppState* state);
        ~HolderMark();
    };
    bool held_by_this_thread() const;
    static std::string describe(std::exception_ptr error);

    std::mutex mutex_;
    std::shared_ptr<SQLite::Database> connection_;
};

template <class Op>
auto AppState::with_connection(Op&& op) {
    using R = std::invoke_result_t<Op, SQLite::Database&>;
    using Out = detail::access_result_t<R>;
    if (held_by_this_thread()) return Out(core::fail("Nested database access refused"));
    std::lock_guard lock(mutex_);
    if (!connection_) return Out(core::fail("Database not initialized"));
    HolderMark mark(this);
    try {
        if constexpr (std::is_void_v<R>) {
            std::forward<Op>(op)(*connection_);
            return Out();
        } else {
            return Out(std::forward<Op>(op)(*connection_));
        }
    } catch (...) {
        return Out(core::fail(describe(std::current_exception())));
    }
}

template <class Op>
auto ServiceAccess::db(Op&& op) const {
    return app_state().with_connection(std::forward<Op>(op));
}

}  // namespace configuration::state
