/*
 * Out-of-line members of AppState: storing the connection under the lock, a per-thread record of
 * which state's lock is held so with_connection can refuse nested access, and the text of an error
 * caught during an operation.
 */
#include "configuration/state.hpp"

#include <SQLiteCpp/Database.h>

namespace configuration::state {
namespace {
// The state whose lock the current thread holds, if any.
thread_local const AppState* held_state = nullptr;
}  // namespace

AppState::AppState() = default;
AppState::~AppState() = default;

void AppState::set_connection(std::shared_ptr<SQLite::Database> connection) {
    std::lock_guard lock(mutex_);
    connection_ = std::move(connection);
}

AppState::HolderMark::HolderMark(const AppState* state) { held_state = state; }
AppState::HolderMark::~HolderMark() { held_state = nullptr; }

bool AppState::held_by_this_thread() const { return held_state == this; }

// Rethrowing recovers the message of a std::exception; anything else gets a fixed text.
std::string AppState::describe(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown error in database operation";
    }
}

}  // namespace configuration::state
