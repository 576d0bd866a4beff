#pragma once
// A small helper of the chat services' record readers.

#include <nlohmann/json.hpp>

#include "core/result.hpp"

namespace engine::chat_bot {

inline core::Result<void> require_object(const nlohmann::json& value) {
    if (!value.is_object()) return core::fail("invalid type: expected an object");
    return {};
}

}  // namespace engine::chat_bot
