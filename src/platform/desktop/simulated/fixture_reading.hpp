#pragma once
// Reading a simulated-desktop fixture: the text is parsed with the depth limit
// every outside JSON gets (the loader walks element trees by recursion), and a
// fault is told by its place in the file, in the loader's own words:
//
//   invalid fixture at line 3, column 14: not JSON
//   invalid fixture at applications[0].windows[1].children[2]: "actions" must be a list of texts

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace platform::desktop::fixture_reading {

using json = nlohmann::json;

core::Result<json> parse_fixture(std::string_view text);

// The path from the fixture's top to the value being read; the loader steps in
// and out of it as it walks, and failures made through it name it.
class FixturePlace {
public:
    // Holds one step ("windows[1]") for as long as it lives.
    class Step {
    public:
        Step(FixturePlace& place, std::string step);
        ~Step();
        Step(const Step&) = delete;
        Step& operator=(const Step&) = delete;

    private:
        FixturePlace& place_;
    };

    Step enter(std::string_view list, std::size_t index);
    std::unexpected<std::string> fail(std::string_view reason) const;

private:
    std::vector<std::string> steps_;
};

// Checked reads of one member of an object; absent members give the fallback.
core::Result<std::string> text_member(const FixturePlace& place, const json& object, const char* key,
                                      std::string fallback = {});
core::Result<bool> flag_member(const FixturePlace& place, const json& object, const char* key, bool fallback);
// A list member; absent gives an empty list.
core::Result<const json*> list_member(const FixturePlace& place, const json& object, const char* key);

}  // namespace platform::desktop::fixture_reading
