#include "game_log/watch.hpp"

#include <unistd.h>

#include <cerrno>
#include <string>

namespace game_log {
namespace {

// Length of the Unicode white space character that ends s[0..end), or 0.
std::size_t trailing_space(std::string_view s) {
    if (s.empty()) return 0;
    const unsigned char c = static_cast<unsigned char>(s.back());
    if (c == ' ' || (c >= 0x09 && c <= 0x0d)) return 1;
    static constexpr std::string_view wide[] = {
        "\xc2\x85", "\xc2\xa0", "\xe1\x9a\x80", "\xe2\x80\x80", "\xe2\x80\x81", "\xe2\x80\x82",
        "\xe2\x80\x83", "\xe2\x80\x84", "\xe2\x80\x85", "\xe2\x80\x86", "\xe2\x80\x87",
        "\xe2\x80\x88", "\xe2\x80\x89", "\xe2\x80\x8a", "\xe2\x80\xa8", "\xe2\x80\xa9",
        "\xe2\x80\xaf", "\xe2\x81\x9f", "\xe3\x80\x80"};
    for (auto w : wide)
        if (s.ends_with(w)) return w.size();
    return 0;
}

void write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // the log is best effort: this line is skipped
        data.remove_prefix(static_cast<std::size_t>(n));
    }
}

}  // namespace

bool is_disconnect(std::string_view line) {
    // Invalid UTF-8 never equals the line, so comparing bytes matches comparing decoded text.
    while (auto n = trailing_space(line)) line.remove_suffix(n);
    const auto at = line.find("] ");
    return at != std::string_view::npos && line.substr(at + 2) == kDisconnectLine;
}

void watch(int game_out, app::Handle app, int log_fd, bool disconnect_watch, Notify& stop) {
    char buf[8192];
    std::string line;
    auto finish_line = [&] {
        write_all(log_fd, line);
        if (disconnect_watch && is_disconnect(line)) notify_waiters(stop);
        line.clear();
    };
    for (;;) {
        const ssize_t n = ::read(game_out, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        std::string_view chunk(buf, static_cast<std::size_t>(n));
        for (auto nl = chunk.find('\n'); nl != std::string_view::npos; nl = chunk.find('\n')) {
            line.append(chunk.substr(0, nl + 1));
            finish_line();
            chunk.remove_prefix(nl + 1);
        }
        line.append(chunk);
    }
    if (!line.empty()) finish_line();
    ::close(game_out);
    ::close(log_fd);
    app = {};
}

}  // namespace game_log
