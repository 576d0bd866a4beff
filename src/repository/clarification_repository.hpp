#pragma once
// Questions put to the user about an automation, with their answers. The table
// is created on first use.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/result.hpp"
#include "entity/record_fields.hpp"

namespace SQLite {
class Database;
}

namespace repository::clarification_repository {

struct ClarificationEntry {
    std::int64_t id = 0;
    std::optional<std::int64_t> automation_id;
    std::string question;
    std::optional<std::string> answer;
    std::string status;      // "pending" unless answered
    std::string created_at;  // SQLite date-time text
    std::optional<std::string> answered_at;
};

void to_json(nlohmann::ordered_json& out, const ClarificationEntry& value);

constexpr auto fields_of(std::type_identity<ClarificationEntry>) {
    using entity::record_fields::field;
    using R = ClarificationEntry;
    return std::tuple{
        field("id", &R::id),
        field("automation_id", &R::automation_id),
        field("question", &R::question),
        field("answer", &R::answer),
        field("status", &R::status),
        field("created_at", &R::created_at),
        field("answered_at", &R::answered_at),
    };
}

// Creates "pending_clarifications" when it is missing.
core::Result<void> ensure_table(SQLite::Database& db);

using QuestionAnswer = std::pair<std::string, std::string>;

// Creates the table when missing, then stores each question with its answer as
// "answered". The pairs stand or fall together: a failure stores none of them.
core::Result<void> store_answered_clarifications(SQLite::Database& db, std::optional<std::int64_t> automation_id,
                                                 const std::vector<QuestionAnswer>& pairs);

// The automation's questions, oldest first.
core::Result<std::vector<ClarificationEntry>> get_by_automation(SQLite::Database& db, std::int64_t automation_id);

}  // namespace repository::clarification_repository
