#include <gtest/gtest.h>

#include <fcntl.h>
#include <limits.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "support/temp_dir.hpp"
#include "game_log/watch.hpp"

namespace {
const std::string L(game_log::kDisconnectLine);
}

TEST(GameLog, DisconnectLineTable) {
    const std::pair<std::string, bool> cases[] = {
        {"[12:00:01] " + L + "\r\n", true},
        {"[12:00:01] " + L, true},
        {"[12:00:01] " + L + " \t\xc2\xa0\xe3\x80\x80\n", true},  // Unicode white space too
        {L + "\n", false},                                        // the first "] " is then inside the line itself
        {"[a] [b] " + L + "\n", false},
        {"[t]  " + L + "\n", false},
        {"[t] " + L + ".\n", false},
        {"[t] " + L + "\xff\n", false},
        {"[t] " + L.substr(0, L.size() - 1) + "X\n", false},
        {"[t] [render thread/INFO] [voicechat/]: [voicechat] Disconnecting voicechat\n", false},
        {"", false},
    };
    for (auto& [line, hit] : cases) EXPECT_EQ(game_log::is_disconnect(line), hit) << line;
}

namespace {

struct Watched {
    std::string log;
    std::uint64_t wakes;
};

// Runs the watcher over `data` written in pieces of `piece` bytes (odd sizes end reads in the
// middle of lines); `between` runs after each piece (with the log's path). Paced, each piece
// is written once the watcher took the one before, so every read is one piece (at most
// PIPE_BUF bytes, which a pipe hands over whole).
Watched watch_over(const std::string& data, std::size_t piece, bool disconnect_watch = true,
                   const std::function<void(const std::string& log)>& between = {}, bool paced = false) {
    const support::TempDir dir{"kam-watch"};
    EXPECT_FALSE(dir.path.empty());
    const std::string log = (dir.path / "log").string();
    int p[2];
    EXPECT_EQ(::pipe(p), 0);
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    std::thread writer([&] {
        for (std::size_t at = 0; at < data.size(); at += piece) {
            for (int waiting = 0; paced && waiting >= 0;) {
                if (::ioctl(p[1], FIONREAD, &waiting) != 0) break;
                if (waiting > 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
                else waiting = -1;
            }
            EXPECT_GT(::write(p[1], data.data() + at, std::min(piece, data.size() - at)), 0);
            if (between) between(log);
        }
        ::close(p[1]);
    });
    Notify stop;
    game_log::watch(p[0], app::Handle{}, out, disconnect_watch, stop);
    writer.join();
    std::ifstream in(log, std::ios::binary);
    Watched w{std::string(std::istreambuf_iterator<char>(in), {}), notify_broadcasts(stop)};
    return w;
}

}  // namespace

// Lines that straddle read boundaries reach the log byte for byte, and each disconnect line
// wakes the waiters once, the last one even without a line feed.
TEST(GameLog, WatchCopiesEveryByteAndSpotsSplitLines) {
    const std::string filler(8180, 'x');
    const std::string data = filler + "\n[1] " + L + "\r\n" + std::string(20000, 'y') + "\n" + "[2] " + L + "\n" +
                             "[3] " + L + " and more\n" + "[4] " + L;
    for (bool watch : {true, false}) {
        auto w = watch_over(data, 4093, watch);
        EXPECT_EQ(w.log, data);
        EXPECT_EQ(w.wakes, watch ? 3u : 0u);
    }
}

// A line that never ends must not grow in memory: its head reaches the log while the game is
// still writing it, and the disconnect match still sees what it needs at the line's end.
TEST(GameLog, LongLinesAreNotKeptWhole) {
    const std::string head(1 << 20, 'x');
    bool reached = false, looked = false;
    auto w = watch_over(head + "\n", head.size(), true, [&](const std::string& log) {
        if (looked) return;  // only while the line is still open, before its line feed
        looked = true;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!reached && std::chrono::steady_clock::now() < deadline) {
            std::error_code ec;
            reached = std::filesystem::file_size(log, ec) >= head.size() - 8192;
            if (!reached) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    EXPECT_TRUE(reached) << "the unterminated line stayed in memory";
    EXPECT_EQ(w.log, head + "\n");

    const std::string pad(40000, 'x');
    // Read a page at a time, the line's head first goes to the log after its third page, the
    // last 256 bytes kept: the cut falls between bytes 12031 and 12032.
    static_assert(PIPE_BUF == 4096);
    const std::string before_cut(12031, 'x'), after_tail(300, 'y');
    struct Case {
        std::string data;
        std::uint64_t wakes;
        bool paced = false;  // read a page at a time
    };
    const Case cases[] = {
        {"[" + pad + "] " + L + "\n", 1},  // the first "] " is the one before the line
        {"[" + pad + "] " + L, 1},         // ... at the end of the stream too
        {"[" + pad + "] " + L + "   \r\n", 1},
        {"[t] " + pad + "] " + L + "\n", 0},  // an earlier "] " in the part that went
        {"[" + pad + "] x] " + L + "\n", 0},  // an earlier "] " in the kept tail
        {"[" + pad + "] " + L + "x\n", 0},
        {before_cut + "] " + after_tail + "] " + L + "\n", 0, true},   // an earlier "] " across the cut
        {before_cut + "x] " + after_tail + "] " + L + "\n", 0, true},  // ... just after it
        {before_cut + "xx" + after_tail + "] " + L + "\n", 1, true},
    };
    for (auto& c : cases) {
        auto got = c.paced ? watch_over(c.data, PIPE_BUF, true, {}, true) : watch_over(c.data, 4093);
        EXPECT_EQ(got.log, c.data);
        EXPECT_EQ(got.wakes, c.wakes) << c.data.substr(c.data.size() - 80);
    }
}
