#pragma once
// Random (version 4) UUIDs in lower-case hyphenated form, for identifiers of
// processes and requests.

#include <string>

namespace core {

std::string random_uuid();

}  // namespace core
