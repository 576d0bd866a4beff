#pragma once
// The model names and reasoning effort the model clients use, for one scope:
// installs the given settings (none: every built-in default) and puts back the
// earlier ones, for tests of code that applies stored settings.
//
//   test_support::ScopedModelSettings models({});

#include <map>
#include <string>

#include "engine/llm_providers/provider.hpp"
#include "support/scoped.hpp"

namespace test_support {

struct ModelSettingsSlot {
    struct Value {
        // Provider → model; a provider left out gets its built-in model.
        std::map<engine::llm_providers::provider::Provider, std::string> models;
        // Empty: the built-in effort.
        std::string reasoning_effort;
    };
    Value installed() const;
    void install(const Value& settings) const;
};
using ScopedModelSettings = Scoped<ModelSettingsSlot>;

}  // namespace test_support
