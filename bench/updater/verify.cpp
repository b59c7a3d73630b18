// Checking a signed 64 MiB update package: our verification against the minisign program
// verifying the same file and signature, same run. Prints the time ratio ours / minisign.
// The signature is of the prehashed form, as minisign makes by default and the releases carry.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/runtime/process.hpp"
#include "platform/self_updater/updater.hpp"
#include "support/minisign_tool.hpp"

namespace fs = std::filesystem;
using clk = std::chrono::steady_clock;

int main() {
    const fs::path dir = fs::temp_directory_path() / ("kam-bench-verify-" + std::to_string(::getpid()));
    auto keys = make_minisign_keys(dir, "k");
    if (!keys.error.empty()) {
        std::fprintf(stderr, "%s\n", keys.error.c_str());
        return 1;
    }
    std::string package(64 << 20, '\0');
    for (std::size_t i = 0; i < package.size(); i += 4096) package[i] = static_cast<char>(i >> 12);
    std::ofstream(dir / "pkg", std::ios::binary) << package;
    const auto sig_text = minisign_sign(keys, dir / "pkg", "timestamp:1\tversion:1.0.0");
    self_updater::Updater u;
    u.key = *self_updater::parse_public_key(keys.pubkey_b64);
    self_updater::Release release;
    release.version_text = "1.0.0";
    release.signature = *self_updater::parse_signature(sig_text);

    double ours = 1e9, ref = 1e9;
    for (int round = 0; round < 5; ++round) {
        auto t0 = clk::now();
        // Ours starts from the file too, taken block by block as the download takes what it
        // receives: the package's hash is built on the way in, then the signatures are checked.
        std::ifstream in(dir / "pkg", std::ios::binary);
        self_updater::Prehash hash;
        self_updater::prehash_start(hash);
        std::string block(64 << 10, '\0');
        while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0)
            self_updater::prehash_add(hash, std::string_view(block.data(), static_cast<std::size_t>(in.gcount())));
        const auto digest = self_updater::prehash_end(hash);
        auto ok = self_updater::verify_package(u, release, {}, &digest);
        auto t1 = clk::now();
        if (!ok) {
            std::fprintf(stderr, "verify failed: %s\n", ok.error().message.c_str());
            return 1;
        }
        runtime::Spec v;
        v.program = "minisign";
        v.args = {"-V", "-q", "-p", keys.pub_file.string(), "-m", (dir / "pkg").string()};
        auto t2 = clk::now();
        auto r = runtime::run_captured(v);
        auto t3 = clk::now();
        if (!r || !r->exit.ok()) {
            std::fprintf(stderr, "minisign -V failed\n");
            return 1;
        }
        ours = std::min(ours, std::chrono::duration<double>(t1 - t0).count());
        ref = std::min(ref, std::chrono::duration<double>(t3 - t2).count());
    }
    fs::remove_all(dir);
    std::printf("verify 64 MiB package: ours %.3f s, minisign -V %.3f s, ratio %.2f\n", ours, ref, ours / ref);
    return 0;
}
