#pragma once
// Helpers of the Office executor tests: the values hostile to a script text,
// the highest argument a script reads, the calls that were not the workbook
// summary, and a fixture whose saves stay in a temporary home folder.

#include <gtest/gtest.h>
#include <re2/re2.h>

#include <string>
#include <vector>

#include "support/scoped_env.hpp"
#include "support/script_recorder.hpp"
#include "support/temp_dir.hpp"

namespace office_test {

// Texts that would end a quoted script string, run a shell or break a line.
inline const std::vector<std::string> kHostileValues = {
    "\"", "\\\"", "\" & (do shell script \"id\") & \"", "\n", "«", "",
};

// The highest n of every "item n of argv" in `script`; 0 when there is none.
inline int highest_argument(const std::string& script) {
    static const re2::RE2 item(R"(item (\d+) of argv)");
    re2::StringPiece input(script);
    int highest = 0;
    int n = 0;
    while (re2::RE2::FindAndConsume(&input, item, &n)) highest = std::max(highest, n);
    return highest;
}

inline bool is_summary(const test_support::ScriptRecorder::Call& call) {
    return call.script.find("Open workbooks: ") != std::string::npos;
}

// The calls other than the workbook summary, in order.
inline std::vector<test_support::ScriptRecorder::Call> command_calls(
    const test_support::ScriptRecorder& scripts) {
    std::vector<test_support::ScriptRecorder::Call> calls;
    for (const auto& call : scripts.calls)
        if (!is_summary(call)) calls.push_back(call);
    return calls;
}

class RecordedScripts : public ::testing::Test {
protected:
    test_support::TempDir home;
    test_support::ScopedEnv env{{"HOME", home.path().string()}};
    test_support::ScriptRecorder scripts;
};

}  // namespace office_test
