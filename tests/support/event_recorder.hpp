#pragma once
// Records what an application handle emits, from any thread, for tests that
// look at the events of a run. The usage ticker's "usage_update" may come at any
// moment, so the name lists leave it out.
//
//   test_support::EventRecorder events(app.events);
//   ... run ...
//   EXPECT_EQ(events.names(), (std::vector<std::string>{"automation_started", ...}));

#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/events.hpp"

namespace test_support {

struct RecordedEvent {
    std::string name;
    nlohmann::json payload;
};

class EventRecorder {
public:
    explicit EventRecorder(core::AppHandle& events) {
        events.listen_any([this](const std::string& name, const nlohmann::json& payload) {
            std::lock_guard lock(mutex_);
            if (name != "usage_update") seen_.push_back({name, payload});
        });
    }

    std::vector<RecordedEvent> all() const {
        std::lock_guard lock(mutex_);
        return seen_;
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& e : all()) out.push_back(e.name);
        return out;
    }
    std::vector<RecordedEvent> named(const std::string& name) const {
        std::vector<RecordedEvent> out;
        for (const auto& e : all())
            if (e.name == name) out.push_back(e);
        return out;
    }

private:
    mutable std::mutex mutex_;
    std::vector<RecordedEvent> seen_;
};

}  // namespace test_support
