/*
 * Checks how PowerPoint command replies become actions or errors. Most rows run whole replies
 * through the shared reply table, so each one passes through the full agent-reply parser against
 * the twelve-button resolver. The second test calls the PowerPoint parser and its name detector
 * directly, for default reasoning and refusal.
 */
#include "engine/action_parsing/powerpoint_commands.hpp"

#include <gtest/gtest.h>

#include "reply_cases.hpp"

namespace {

using namespace reply_cases;
namespace parsing = engine::action_parsing;

// Every row ends with " || r", so each expected action carries reasoning "r", the PowerPoint app
// name and no target; only the parameter map varies.
ParsedAction slides(Parameters parameters) {
    return action(ActionType::PowerPointCommand, "Microsoft PowerPoint", none, std::move(parameters), "r");
}

// Missing optional parts take defaults (layout "content", target "title"), but an explicitly empty
// target stays empty. Spaces around numbers are trimmed, and the last field keeps any further
// colons. Too few parts or an empty required part gives an error naming the expected form.
TEST(PowerPointCommands, ArgumentsByCommand) {
    expect_replies({
        {"POWERPOINT_SAVE_AS:deck.pptx || r",
         slides({{"command", "POWERPOINT_SAVE_AS"}, {"path", "deck.pptx"}})},
        {"POWERPOINT_SAVE || r", slides({{"command", "POWERPOINT_SAVE"}})},
        {"POWERPOINT_SAVE_AS: || r", error("POWERPOINT_SAVE_AS requires a file path")},
        {"POWERPOINT_ADD_SLIDE: || r", slides({{"command", "POWERPOINT_ADD_SLIDE"}, {"layout", "content"}})},
        {"POWERPOINT_ADD_SLIDE:title || r",
         slides({{"command", "POWERPOINT_ADD_SLIDE"}, {"layout", "title"}})},
        {"POWERPOINT_ADD_SLIDE_NUMBERS || r", slides({{"command", "POWERPOINT_ADD_SLIDE_NUMBERS"}})},
        {"POWERPOINT_GO_TO_SLIDE: || r", error("POWERPOINT_GO_TO_SLIDE requires a slide number")},
        {"POWERPOINT_DELETE_SLIDE:3 || r", slides({{"command", "POWERPOINT_DELETE_SLIDE"}, {"number", "3"}})},
        {"POWERPOINT_SET_TABLE_CELL:1:2:a:b || r",
         slides({{"command", "POWERPOINT_SET_TABLE_CELL"}, {"row", "1"}, {"col", "2"}, {"text", "a:b"}})},
        {"POWERPOINT_SET_TABLE_CELL:1:2 || r", error("POWERPOINT_SET_TABLE_CELL requires row:col:text")},
        {"POWERPOINT_ADD_TABLE: 3 : 4 || r",
         slides({{"command", "POWERPOINT_ADD_TABLE"}, {"rows", "3"}, {"cols", "4"}})},
        {"POWERPOINT_FORMAT_BODY:false:18 || r", error("POWERPOINT_FORMAT_BODY requires bold:size:color")},
        {"POWERPOINT_FORMAT_TITLE:true:24:red || r",
         slides(
             {{"command", "POWERPOINT_FORMAT_TITLE"}, {"bold", "true"}, {"size", "24"}, {"color", "red"}})},
        {"POWERPOINT_SET_FONT:Arial || r",
         slides({{"command", "POWERPOINT_SET_FONT"}, {"font", "Arial"}, {"target", "title"}})},
        {"POWERPOINT_SET_FONT:Arial: || r",
         slides({{"command", "POWERPOINT_SET_FONT"}, {"font", "Arial"}, {"target", ""}})},
        {"POWERPOINT_SET_FONT::body || r", error("POWERPOINT_SET_FONT requires font:target")},
        {"POWERPOINT_ALIGN_TEXT:center:body || r",
         slides({{"command", "POWERPOINT_ALIGN_TEXT"}, {"align", "center"}, {"target", "body"}})},
        {"POWERPOINT_ALIGN_TEXT: || r", error("POWERPOINT_ALIGN_TEXT requires alignment:target")},
        {"POWERPOINT_ADD_CHART:bar:1,2,3 || r",
         slides({{"command", "POWERPOINT_ADD_CHART"}, {"type", "bar"}, {"data", "1,2,3"}})},
        {"POWERPOINT_ADD_SMARTART:cycle || r", error("POWERPOINT_ADD_SMARTART requires type:items")},
        {"POWERPOINT_SET_ALL_TRANSITIONS: || r",
         error("POWERPOINT_SET_ALL_TRANSITIONS requires a transition type")},
        {"POWERPOINT_GET_SLIDE_INFO:extra || r", slides({{"command", "POWERPOINT_GET_SLIDE_INFO"}})},
        // No chain form: the bars are text.
        {"POWERPOINT_SET_TITLE:A|||B || r", slides({{"command", "POWERPOINT_SET_TITLE"}, {"text", "A|||B"}})},
        {"POWERPOINT_SET_TITLE:A:::B || r", slides({{"command", "POWERPOINT_SET_TITLE"}, {"text", "A:::B"}})},
    });
}

TEST(PowerPointCommands, DefaultsAndRefusal) {
    // An empty reasoning is replaced by a default naming the command; value() needs the inner
    // result to be an action.
    EXPECT_EQ(parsing::parse_powerpoint_command("POWERPOINT_SAVE", "")->value().reasoning,
              "Executing PowerPoint command: POWERPOINT_SAVE");
    // A bare prefix with no command name is not taken at all, so the outer optional is empty
    // rather than holding an error.
    EXPECT_FALSE(parsing::parse_powerpoint_command("POWERPOINT_", "r").has_value());
    // The detector finds a name after other text, yet it does not accept every POWERPOINT_ name,
    // as the next line shows.
    EXPECT_TRUE(parsing::contains_powerpoint_command("x POWERPOINT_GET_PRESENTATION_INFO"));
    EXPECT_FALSE(parsing::contains_powerpoint_command("POWERPOINT_OPEN:deck"));
}

}  // namespace
