// copy_dir (the cross-file-system game move) against `cp -a` on the same tree, same run.
// Prints the time ratio ours / cp; below 1 is faster than the reference.
#include <sys/mount.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/runtime/process.hpp"
#include "shell/game_folder/move_dir.hpp"

namespace fs = std::filesystem;
using clk = std::chrono::steady_clock;

int main() {
    const fs::path base = fs::temp_directory_path() / ("kam-bench-copy-" + std::to_string(::getpid()));
    const fs::path src = base / "src", out = base / "out";
    fs::create_directories(out);
    // A tmpfs as the other disk when we may mount one; else a folder beside the source.
    const bool mounted = ::mount("tmpfs", out.c_str(), "tmpfs", 0, "size=2g") == 0;

    // A game folder's shape: many small files in nested folders, a few large ones.
    std::string small(4096, 's'), large(32 << 20, 'L');
    for (int d = 0; d < 40; ++d) {
        fs::create_directories(src / "libraries" / std::to_string(d) / "x");
        for (int f = 0; f < 75; ++f)
            std::ofstream(src / "libraries" / std::to_string(d) / "x" / (std::to_string(f) + ".jar"), std::ios::binary)
                << small;
    }
    for (int f = 0; f < 4; ++f) std::ofstream(src / ("big" + std::to_string(f) + ".bin"), std::ios::binary) << large;
    fs::create_directory_symlink("libraries", src / "link");

    double ours = 1e9, ref = 1e9;
    for (int round = 0; round < 3; ++round) {
        auto t0 = clk::now();
        auto r = copy_dir(src, out / "ours");
        auto t1 = clk::now();
        if (!r) {
            std::fprintf(stderr, "copy_dir failed: %s\n", r.error().message.c_str());
            return 1;
        }
        fs::remove_all(out / "ours");
        runtime::Spec cp;
        cp.program = "cp";
        cp.args = {"-a", src.string(), (out / "ref").string()};
        auto t2 = clk::now();
        auto c = runtime::run_captured(cp);
        auto t3 = clk::now();
        if (!c || !c->exit.ok()) {
            std::fprintf(stderr, "cp failed\n");
            return 1;
        }
        fs::remove_all(out / "ref");
        ours = std::min(ours, std::chrono::duration<double>(t1 - t0).count());
        ref = std::min(ref, std::chrono::duration<double>(t3 - t2).count());
    }
    if (mounted) ::umount2(out.c_str(), MNT_DETACH);
    fs::remove_all(base);
    std::printf("copy_dir: 3000 small files + 128 MiB %s: ours %.3f s, cp -a %.3f s, ratio %.2f\n",
                mounted ? "onto a tmpfs" : "within one file system", ours, ref, ours / ref);
    return 0;
}
