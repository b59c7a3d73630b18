#pragma once
#include <string>

#include <nlohmann/json.hpp>

namespace app {
// Sends an event to every listener in the app pages; any thread, delivered in order.
void emit(const std::string& event, const nlohmann::json& payload);
}  // namespace app
