/*
 * Holds the process-wide script runner as an atomic pointer, so installing and reading it need no
 * lock; while none is installed, every call goes to a backend that refuses each script.
 */
#include "platform/script/script.hpp"

#include <atomic>

namespace platform::script {

namespace {

class RefusingRunner final : public ScriptRunner {
public:
    core::Result<std::string> run(std::string_view, std::span<const std::string>) override {
        return core::fail(not_available);
    }
};

RefusingRunner refusing;
std::atomic<ScriptRunner*> installed_runner{nullptr};

}  // namespace

ScriptRunner& current() {
    if (auto* runner = installed_runner.load()) return *runner;
    return refusing;
}

void set_current(ScriptRunner* runner) { installed_runner.store(runner); }

ScriptRunner* installed() { return installed_runner.load(); }

}  // namespace platform::script
