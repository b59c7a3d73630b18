/*
 * Reads JSON files, turning parse errors into failures that name the path, and reads string
 * members with empty text as the fallback.
 */
#include "install/download.hpp"
#include "install/file_io.hpp"

namespace install {

Result<nlohmann::json> read_json(const std::filesystem::path& path) {
    auto text = read_file(path);
    if (!text) return std::unexpected(text.error());
    try {
        return nlohmann::json::parse(*text);
    } catch (const nlohmann::json::exception& e) {
        return fail(path.string() + ": " + e.what());
    }
}

std::string s(const nlohmann::json& value, std::string_view key) {
    if (!value.is_object()) return {};
    auto it = value.find(key);
    // To callers, absent, non-string and empty values all look the same.
    if (it == value.end() || !it->is_string()) return {};
    return it->get_ref<const std::string&>();
}

}  // namespace install
