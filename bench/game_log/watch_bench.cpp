// Game log copier against a plain pipe-to-file copy with the same buffer size, both fed the
// same game output through a real pipe. Prints the time ratio (1.0 = as fast as the copy).
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "game_log/watch.hpp"

namespace {

// Cycles four log lines, one ending in CRLF, until the size reaches `bytes`, overshooting by less
// than one line.
std::string game_output(std::size_t bytes) {
    const std::string lines[] = {
        "[12:00:01] [Render thread/INFO] [minecraft/Minecraft]: Backend library: LWJGL version 3.3.1\n",
        "[12:00:02] [Worker-Main-3/WARN] [minecraft/ModelBakery]: Missing textures in model pack:item/x#inventory\r\n",
        "[12:00:03] [Render thread/INFO] [voicechat/]: [voicechat] Connecting to server\n",
        "[12:00:04] [Server thread/DEBUG] [net.minecraftforge.eventbus.EventBus/EVENTBUS]: event posted\n",
    };
    std::string out;
    for (std::size_t i = 0; out.size() < bytes; ++i) out += lines[i % 4];
    return out;
}

// Writes in chunks of at most 64 KiB and stops on an error or zero write. Closing the write end
// lets the reader see end of file.
void feed(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, std::min<std::size_t>(65536, data.size() - done));
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

// The reference sink uses an 8 KiB buffer, stops at a short write and closes both ends.
void copy(int in, int out) {
    char buf[8192];
    for (ssize_t n; (n = ::read(in, buf, sizeof buf)) > 0;)
        if (::write(out, buf, static_cast<std::size_t>(n)) != n) break;
    ::close(in);
    ::close(out);
}

// Reopens and truncates the log on every run. The clock starts before the writer thread, and the
// sink runs on the calling thread until the pipe drains.
template <class Sink>
double run(const std::string& data, const char* log, Sink sink) {
    int p[2];
    if (::pipe(p) != 0) std::abort();
    const int out = ::open(log, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const auto start = std::chrono::steady_clock::now();
    std::thread writer(feed, p[1], std::cref(data));
    sink(p[0], out);
    writer.join();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    // The size argument is in MiB, 200 by default; shifting it left by 20 turns it into bytes.
    const std::size_t mb = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200;
    const std::string data = game_output(mb << 20);
    char dir[] = "/tmp/kam-bench-log-XXXXXX";
    if (!::mkdtemp(dir)) return 1;
    const std::string log = std::string(dir) + "/launcher-game.log";
    // A single `stop` and `app` are constructed once and shared by every watched run.
    Notify stop;
    app::Handle app;
    double ref = 1e9, plain = 1e9, watched = 1e9;
    // The three sinks run in turn in each round, so a slow spell of the machine falls on all of
    // them, and each keeps its best time.
    for (int i = 0; i < 5; ++i) {
        ref = std::min(ref, run(data, log.c_str(), copy));
        plain = std::min(plain,
                         run(data, log.c_str(), [&](int in, int out) { game_log::watch(in, app, out, false, stop); }));
        watched = std::min(watched,
                           run(data, log.c_str(), [&](int in, int out) { game_log::watch(in, app, out, true, stop); }));
    }
    ::unlink(log.c_str());
    ::rmdir(dir);
    std::printf("game log copier, %zu MiB of game output (best of 5)\n", mb);
    std::printf("  reference copy      %.3f s  (%.0f MiB/s)\n", ref, mb / ref);
    std::printf("  watch, no host      %.3f s  ratio %.2f\n", plain, plain / ref);
    std::printf("  watch, disconnect   %.3f s  ratio %.2f\n", watched, watched / ref);
}
