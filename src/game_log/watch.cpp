#include "game_log/watch.hpp"

#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>

#include <cerrno>
#include <string>

namespace game_log {
namespace {

// Length of the Unicode white space character that ends s[0..end), or 0.
std::size_t trailing_space(std::string_view s) {
    if (s.empty()) return 0;
    const unsigned char c = static_cast<unsigned char>(s.back());
    if (c == ' ' || (c >= 0x09 && c <= 0x0d)) return 1;
    if (c < 0x80) return 0;
    static constexpr std::string_view wide[] = {
        "\xc2\x85",     "\xc2\xa0",     "\xe1\x9a\x80", "\xe2\x80\x80", "\xe2\x80\x81", "\xe2\x80\x82", "\xe2\x80\x83",
        "\xe2\x80\x84", "\xe2\x80\x85", "\xe2\x80\x86", "\xe2\x80\x87", "\xe2\x80\x88", "\xe2\x80\x89", "\xe2\x80\x8a",
        "\xe2\x80\xa8", "\xe2\x80\xa9", "\xe2\x80\xaf", "\xe2\x81\x9f", "\xe3\x80\x80"};
    for (auto w : wide)
        if (s.ends_with(w)) return w.size();
    return 0;
}

// Writes a then b; on a failure the rest is skipped (the log is best effort).
void write_all(int fd, std::string_view a, std::string_view b) {
    while (!a.empty() || !b.empty()) {
        iovec v[2] = {{const_cast<char*>(a.data()), a.size()}, {const_cast<char*>(b.data()), b.size()}};
        const ssize_t n = ::writev(fd, v, 2);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        auto done = static_cast<std::size_t>(n);
        const auto from_a = std::min(done, a.size());
        a.remove_prefix(from_a);
        b.remove_prefix(done - from_a);
    }
}

}  // namespace

bool is_disconnect(std::string_view line) {
    // Invalid UTF-8 never equals the line, so comparing bytes matches comparing decoded text.
    while (auto n = trailing_space(line)) line.remove_suffix(n);
    if (!line.ends_with(kDisconnectLine)) return false;  // the quick test for every other line
    const auto at = line.find("] ");
    return at != std::string_view::npos && at + 2 == line.size() - kDisconnectLine.size();
}

void watch(int game_out, app::Handle app, int log_fd, bool disconnect_watch, Notify& stop) {
    // A line without an end is kept only up to kKeep bytes; beyond that its head goes to the
    // log at once and a tail stays, long enough for "] ", the disconnect line and some
    // trailing white space (a line of more white space than that is not taken for one).
    constexpr std::size_t kKeep = 8192;
    constexpr std::size_t kTail = 256;
    char buf[8192];
    std::string line;        // the kept part of a line whose end has not arrived yet
    bool head_gone = false;  // part of that line already went to the log
    bool head_sep = false;   // ... and held a "] ", so the line cannot be a disconnect line
    // The match on a line whose head went to the log: it needs the first "] " in the tail.
    auto line_hit = [&](std::string_view whole) {
        if (!head_gone) return is_disconnect(whole);
        return !head_sep && is_disconnect(whole);
    };
    for (;;) {
        const ssize_t n = ::read(game_out, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        const std::string_view chunk(buf, static_cast<std::size_t>(n));
        const auto last = chunk.rfind('\n');
        if (last == std::string_view::npos) {
            line.append(chunk);
            if (line.size() > kKeep) {
                const std::size_t cut = line.size() - kTail;
                // One byte past the cut, so a "] " across it is seen.
                if (std::string_view(line).substr(0, cut + 1).find("] ") != std::string_view::npos) head_sep = true;
                write_all(log_fd, std::string_view(line).substr(0, cut), {});
                line.erase(0, cut);
                head_gone = true;
            }
            continue;
        }
        // The lines that ended in this read go to the log together, in one write.
        const auto complete = chunk.substr(0, last + 1);
        if (disconnect_watch) {
            std::size_t start = 0;
            for (auto nl = complete.find('\n'); nl != std::string_view::npos; nl = complete.find('\n', start)) {
                const auto piece = complete.substr(start, nl + 1 - start);
                bool hit;
                if (start == 0 && !line.empty()) {
                    line.append(piece);
                    hit = line_hit(line);
                    line.resize(line.size() - piece.size());
                } else {
                    hit = is_disconnect(piece);
                }
                if (hit) notify_waiters(stop);
                start = nl + 1;
            }
        }
        write_all(log_fd, line, complete);
        line.assign(chunk.substr(last + 1));
        head_gone = head_sep = false;
    }
    if (!line.empty()) {
        write_all(log_fd, line, {});
        if (disconnect_watch && line_hit(line)) notify_waiters(stop);
    }
    ::close(game_out);
    ::close(log_fd);
    app = {};
}

}  // namespace game_log
