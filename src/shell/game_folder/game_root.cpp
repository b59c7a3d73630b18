#include "shell/game_folder/game_root.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "platform/text/utf8.hpp"

namespace {

// The whole file, or nothing when it cannot be read.
std::optional<std::string> read_whole(const std::filesystem::path& p) {
    int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string out;
    char buf[4096];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return out;
}

}  // namespace

Result<std::filesystem::path> game_root(app::Handle& app) {
    auto data = app.data_dir();
    if (!data) return std::unexpected(data.error());
    // Read afresh every time: a folder move rewrites it.
    auto text = read_whole(*data / "location.txt");
    if (!text || !utf8_valid(*text)) return *data;
    std::string_view path = trim_unicode_space(*text);
    if (!path.starts_with('/')) return *data;
    return std::filesystem::path(std::string(path));
}
