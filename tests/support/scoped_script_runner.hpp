#pragma once
// Installs a script runner the test owns as the process-wide one for one scope.
//
//   test_support::ScriptRecorder scripts;
//   test_support::ScopedScriptRunner installed(&scripts);

#include "platform/script/script.hpp"
#include "support/scoped.hpp"

namespace test_support {

struct ScriptRunnerSlot {
    using Value = platform::script::ScriptRunner*;
    Value installed() const { return platform::script::installed(); }
    void install(Value runner) const { platform::script::set_current(runner); }
};

using ScopedScriptRunner = Scoped<ScriptRunnerSlot>;

}  // namespace test_support
