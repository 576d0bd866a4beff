#pragma once
// Value kinds of command arguments, as the front end sends them.

#include <string_view>

namespace commands {

enum class Kind {
    Text,
    Int64,
    UInt64,
    Int32,
    Flag,
    TextList,
    Int32List,
    JsonList,
    TextPairList,
    Json,
    Settings,          // the settings record of `update_settings`
    AutomationScript,  // the editable script view of an automation
};

// The kind's name as the command table documents it ("int64", "list of text", ...).
std::string_view kind_name(Kind kind);

}  // namespace commands
