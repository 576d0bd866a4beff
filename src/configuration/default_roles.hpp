#pragma once
// The four built-in roles (persona texts the agent can adopt), seeded into
// user_skills at every start before the connection is shared.

#include <span>
#include <string_view>

namespace SQLite {
class Database;
}

namespace configuration::default_roles {

struct DefaultRole {
    std::string_view name;
    std::string_view description;
    std::string_view content;
};

// In seeding order.
std::span<const DefaultRole> default_roles();

// Adds each built-in role that has no role row of its name, then fills in the
// empty descriptions of built-in rows. Failures are logged per role and never
// stop the start.
void seed_default_roles(SQLite::Database& db);

}  // namespace configuration::default_roles
