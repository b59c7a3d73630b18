/*
 * Finds the game root: the absolute path trimmed from the data directory's location.txt, or the
 * data directory itself when that file is missing, not UTF-8 or not absolute.
 */
#include "shell/game_folder/game_root.hpp"

#include <string>

#include "platform/runtime/file.hpp"
#include "platform/text/utf8.hpp"

Result<std::filesystem::path> game_root(app::Handle& app) {
    auto data = TRY(app.data_dir());
    // Read afresh every time: a folder move rewrites it.
    auto text = runtime::read_file(data / "location.txt");
    if (!text || !utf8_valid(*text)) return data;
    std::string_view path = trim_unicode_space(*text);
    if (!path.starts_with('/')) return data;
    return std::filesystem::path(std::string(path));
}
