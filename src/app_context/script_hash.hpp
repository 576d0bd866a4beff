#pragma once
// Content-security-policy hash sources: "'sha256-" + base64(SHA-256) + "'".

#include <string>
#include <string_view>

namespace app_context {

std::string script_hash_source(std::string_view script);

}  // namespace app_context
