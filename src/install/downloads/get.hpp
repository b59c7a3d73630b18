#pragma once
// Documents that the preparation only reads from the network (never stored as files).
#include <string>

#include <nlohmann/json.hpp>

#include "platform/http/client.hpp"
#include "shell/core/error.hpp"

namespace install {

// GET; a transport failure or a client or server error status (400 to 599) fails with the
// client's text. Any other final status gives its body.
Result<std::string> get_text(const http::Client& client, const std::string& url);
// As get_text, and the body must be one JSON value.
Result<nlohmann::json> get_json(const http::Client& client, const std::string& url);

}  // namespace install
