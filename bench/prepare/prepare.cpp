// Preparation benchmark. Serves a whole game (an asset tree with the size distribution of a real
// asset index, scaled by a printed factor, plus the runtime, libraries, loader and mods) over
// HTTPS from 127.0.0.1 and prints, measured in this run on the same bytes:
//   1. a full first install (prepare from an empty game root)
//   2. a full verify-only preparation of the installed tree
// each against the sum of aria2c -j16 downloading those files and sha1sum under
// xargs -P$(nproc) checking them.
// Usage: prepare [--index asset-index.json] [--scale F]
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <thread>

#include "install/prepare/json.hpp"
#include "install/prepare/prepare.hpp"
#include "integration/prepare_world.hpp"
#include "platform/runtime/process.hpp"

#include "../content.hpp"

namespace {
namespace fs = std::filesystem;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

[[noreturn]] void die(const std::string& text) {
    std::fprintf(stderr, "prepare bench: %s\n", text.c_str());
    std::exit(1);
}

template <class Fn>
double timed(Fn fn) {
    auto t0 = Clock::now();
    fn();
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// The real index's objects with synthetic content of the scaled sizes; repeated hashes repeat.
void fill_assets(world::World& w, const json& index, double scale, std::map<std::string, std::size_t>& served) {
    std::map<std::string, std::string> by_real;  // real hash -> our hash
    json objects = json::object();
    std::uint64_t seed = 0;
    for (const auto& [name, obj] : index["objects"].items()) {
        const auto real = install::s(obj, "hash");
        auto it = by_real.find(real);
        if (it == by_real.end()) {
            const auto body = content(std::size_t(obj.value("size", 0.0) * scale), ++seed);
            const auto h = world::sha1(body);
            w.serve("/" + h.substr(0, 2) + "/" + h, body);
            served["/" + h.substr(0, 2) + "/" + h] = body.size();
            it = by_real.emplace(real, h).first;
        }
        objects[name] = {{"hash", it->second}, {"size", served["/" + it->second.substr(0, 2) + "/" + it->second]}};
    }
    w.asset_index = {{"objects", objects}};
    w.publish();
}

}  // namespace

int main(int argc, char** argv) {
    std::string index_path = KAM_BENCH_ASSET_INDEX;
    double scale = 1.0;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--index") index_path = argv[i + 1];
        else if (a == "--scale") scale = std::stod(argv[i + 1]);
        else die("unknown option " + a);
    }
    auto index = install::read_json(index_path);
    if (!index) die(index.error().message + " (give --index PATH)");

    world::World w;
    std::map<std::string, std::size_t> served;
    fill_assets(w, *index, scale, served);
    std::size_t bytes = 0;
    for (auto& [p, n] : served) bytes += n;
    std::printf("tree: %zu asset objects (%zu distinct), %.1f MB, scale factor %.3g of the real sizes\n",
                (*index)["objects"].size(), served.size(), double(bytes) / 1e6, scale);

    double t_install = timed([&] {
        auto r = prepare(w.settings, w.app.handle, w.launcher, false, FifoPlace(w.launcher.op_lock));
        if (!r) die("first install: " + r.error().message);
    });
    double t_verify = timed([&] {
        auto r = prepare(w.settings, w.app.handle, w.launcher, false, FifoPlace(w.launcher.op_lock));
        if (!r) die("verify: " + r.error().message);
    });

    // The reference: the same asset files fetched by aria2c, then checked by sha1sum.
    const fs::path ref = w.dir / "reference";
    fs::create_directories(ref);
    const fs::path list = ref / "aria2-input.txt";
    {
        std::ofstream in(list);
        for (auto& [path, n] : served)
            in << w.origin << path << "\n  out=" << path.substr(1) << "\n  checksum=sha-1=" << path.substr(4) << "\n";
    }
    double t_aria = timed([&] {
        auto out = world::run("aria2c", {"-j16", "-i", list.string(), "-d", (ref / "files").string(),
                                         "--ca-certificate=" + standin::test_ca().cert_file, "--file-allocation=none",
                                         "--allow-overwrite=true", "--auto-file-renaming=false",
                                         "--console-log-level=error", "--summary-interval=0", "--quiet=true"});
        if (!out.exit.ok()) die("aria2c failed: " + out.err);
    });
    const fs::path names = ref / "files.txt";
    {
        std::ofstream out(names, std::ios::binary);
        for (auto& [path, n] : served) out << (ref / "files" / path.substr(1)).string() << '\0';
    }
    const std::string nproc = std::to_string(std::max(1u, std::thread::hardware_concurrency()));
    double t_sha = timed([&] {
        auto out = world::run(
            "sh", {"-c", "xargs -0 -P" + nproc + " -n 64 sha1sum < \"$1\" > /dev/null", "sh", names.string()});
        if (!out.exit.ok()) die("sha1sum failed");
    });
    const double t_ref = t_aria + t_sha;
    std::printf("reference: aria2c -j16 %.2f s + sha1sum -P%s %.2f s = %.2f s\n", t_aria, nproc.c_str(), t_sha, t_ref);
    std::printf("1. first install   prepare %.2f s   ratio %.2f\n", t_install, t_install / t_ref);
    std::printf("2. verify only     prepare %.2f s   ratio %.2f (against sha1sum alone %.2f)\n", t_verify,
                t_verify / t_ref, t_verify / t_sha);
    return 0;
}
