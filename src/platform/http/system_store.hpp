#pragma once
// Where this system keeps its certificate store: distributions put the one bundle file in
// different places, and the bundled libcurl knows only the one of the machine it was built on.
#include <filesystem>
#include <span>
#include <string>

namespace http {

// The usual places, most common first.
std::span<const char* const> system_store_places();
// The first of `places` (below `root`) that is a readable file; "" when none is.
std::string find_system_store(std::span<const char* const> places = system_store_places(),
                              const std::filesystem::path& root = "/");

}  // namespace http
