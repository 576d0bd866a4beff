#pragma once
// The application handle as command bodies receive it: the event bus shared with
// the page, and the managed state with the one database connection (`db`, `db_mut`).

#include "configuration/state.hpp"
#include "core/events.hpp"

namespace commands {

class AppContext final : public configuration::state::ServiceAccess {
public:
    AppContext(core::AppHandle& events, configuration::state::AppState& state)
        : events_(events), state_(state) {}

    core::AppHandle& events() const { return events_; }

protected:
    configuration::state::AppState& app_state() const override { return state_; }

private:
    core::AppHandle& events_;
    configuration::state::AppState& state_;
};

}  // namespace commands
