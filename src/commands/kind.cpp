/*
 * Maps each argument kind to the name the command table uses for it. Every enumerator returns from
 * the switch, so "?" is reached only for a value outside the enumerators.
 */
#include "commands/kind.hpp"

namespace commands {

std::string_view kind_name(Kind kind) {
    switch (kind) {
        case Kind::Text:
            return "text";
        case Kind::Int64:
            return "int64";
        case Kind::UInt64:
            return "uint64";
        case Kind::Int32:
            return "int32";
        case Kind::Flag:
            return "flag";
        case Kind::TextList:
            return "list of text";
        case Kind::Int32List:
            return "list of int32";
        case Kind::JsonList:
            return "list of JSON values";
        case Kind::TextPairList:
            return "list of text pairs";
        case Kind::Json:
            return "JSON value";
        case Kind::Settings:
            return "Settings";
        case Kind::AutomationScript:
            return "AutomationScript";
    }
    return "?";
}

}  // namespace commands
