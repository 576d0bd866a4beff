#pragma once
// Content-security-policy hash sources: "'sha256-" + base64(SHA-256) + "'".

#include <string>
#include <string_view>

namespace platform::shell {

std::string script_hash_source(std::string_view script);

}  // namespace platform::shell
