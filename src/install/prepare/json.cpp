#include "install/prepare/json.hpp"
#include "shell/core/json_depth.hpp"
#include "shell/core/json_text.hpp"
#include "install/downloads/file_io.hpp"
#include "platform/runtime/file.hpp"

namespace install {

Result<nlohmann::json> read_json(const std::filesystem::path& path) {
    auto text = runtime::read_file(path);
    if (!text) return io_fail(text.error());
    // Files get the limit of replies: the documents come from outside, and a value nested
    // this deep would overflow the stack when it is copied or written.
    if (json_nested_too_deep(*text)) return fail("nested more than " + std::to_string(max_json_depth) + " levels deep");
    try {
        return nlohmann::json::parse(*text);
    } catch (const nlohmann::json::exception& e) {
        return fail(e.what());
    }
}

std::string s(const nlohmann::json& value, std::string_view key) {
    return json_text(value, key);
}

}  // namespace install
