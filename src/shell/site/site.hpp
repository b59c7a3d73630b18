#pragma once
// src/shell/site: the project site's web service, and the `api` command that passes the page's calls
// through to it.
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/http/client.hpp"
#include "shell/core/error.hpp"
#include "shell/core/settings.hpp"

// GET site_origin + "/api/launcher/version"; nothing is cached.
Result<nlohmann::json> version_info(const Settings& settings, const http::Client& client);

// Exactly 8 ASCII letters or digits.
bool join_code_ok(std::string_view code);

// The routes `api` lets through: GET "/api/p2p/list" or "/api/p2p/" and a join code, and any
// method on "/api/launcher/..." holding no "..", backslash, control character, blank or "#",
// and, however many times decoded, no control character anywhere and no dot, slash,
// backslash, blank or "#" encoded in the path part (before any "?").
bool api_allowed(std::string_view method, std::string_view path);
