// Download engine benchmark. Builds a tree with the size distribution of a real asset index,
// serves it over HTTPS from 127.0.0.1 and prints, measured in this run on the same data:
//   1. cold fetch_all            vs aria2c -j16 with a sha-1 checksum per entry   (goal <= 1.0)
//   2. verify-only fetch_all     vs sha1sum under xargs -P$(nproc)                (goal <= 1.2)
//   3. install::installed        vs a plain loop stating the same paths          (goal <= 2.0)
// Usage: downloads [--index asset-index.json] [--scale F] [--dir folder]
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "install/downloads/fetch.hpp"
#include "install/downloads/hashing.hpp"
#include "install/prepare/json.hpp"
#include "install/prepare/prepare.hpp"
#include "install/prepare/rules.hpp"
#include "platform/runtime/process.hpp"
#include "standin/standin.hpp"

#include "../content.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

// One synthetic object: `hash` is the digest of `body`, and the same body is held both here and in
// `by_path` through this shared pointer.
struct Object {
    std::string hash;  // of the synthetic content
    std::shared_ptr<const std::string> body;
};

// Elapsed wall time since `t0` on the steady clock, in fractional seconds.
double seconds_since(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Exits with status 1 straight away, so nothing is cleaned up and the tree under the chosen root
// stays on disk.
void die(const std::string& text) {
    std::fprintf(stderr, "downloads bench: %s\n", text.c_str());
    std::exit(1);
}

// The best of `runs` timings of `fn`, which may prepare untimed through `reset`.
template <class Reset, class Fn>
double best_of(int runs, Reset reset, Fn fn) {
    // Starts above any real timing, so the first run always replaces it; `runs` of zero or less
    // returns 1e30. Only `fn` lies between the two clock reads, so the time spent in `reset` is
    // never counted.
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        reset();
        auto t0 = Clock::now();
        fn();
        best = std::min(best, seconds_since(t0));
    }
    return best;
}

// Creates any missing parent folders, then replaces the file's whole contents with `text`.
void write_file(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
}

// A version document shaped like the base game's: libraries with artifacts (some for other
// systems), arguments and the rest of the members a real one carries.
json version_doc(const std::string& id, int libraries, int seed) {
    // Names and paths come from `seed` and `i`. For seed 1 and i 3 the path is
    // "org/example1/lib3/1.2.3/lib3-1.2.3", which gets ".jar" added. The sha1 is the digest of
    // that path string, not of any file's bytes.
    json libs = json::array();
    for (int i = 0; i < libraries; ++i) {
        std::string group = "org/example" + std::to_string(seed) + "/lib" + std::to_string(i);
        std::string name = "org.example" + std::to_string(seed) + ":lib" + std::to_string(i) + ":1.2." +
                           std::to_string(i);
        std::string path = group + "/1.2." + std::to_string(i) + "/lib" + std::to_string(i) + "-1.2." +
                           std::to_string(i);
        json lib = {{"name", name},
                    {"downloads",
                     {{"artifact",
                       {{"path", path + ".jar"},
                        {"sha1", install::digest(path, "")},
                        {"size", 100000 + i},
                        {"url", "https://libraries.example/" + path + ".jar"}}}}}};
        // Libraries 3, 8, 13, ... become arm64 natives artifacts, with both the name and the path
        // suffixed.
        if (i % 5 == 3) {
            lib["name"] = name + ":natives-linux-arm64";
            lib["downloads"]["artifact"]["path"] = path + "-natives-linux-arm64.jar";
        }
        // Libraries 4, 11, 18, ... get a rule that allows them only on osx.
        if (i % 7 == 4) lib["rules"] = json::parse(R"([{"action":"allow","os":{"name":"osx"}}])");
        libs.push_back(lib);
    }
    // Forty plain options plus one argument gated by a feature rule; the same array serves as both
    // the game and the jvm arguments.
    json args = json::array();
    for (int i = 0; i < 40; ++i) args.push_back("--option" + std::to_string(i));
    args.push_back(json::parse(
        R"({"rules":[{"action":"allow","features":{"has_custom_resolution":true}}],"value":["--width","${resolution_width}"]})"));
    // The asset index and client entries carry fixed 40-character sha1 strings of one letter.
    return {
        {"id", id},
        {"arguments", {{"game", args}, {"jvm", args}}},
        {"assetIndex", {{"id", "5"}, {"sha1", std::string(40, 'a')}, {"size", 400000}, {"url", "https://x/5.json"}}},
        {"downloads", {{"client", {{"sha1", std::string(40, 'b')}, {"size", 23000000}, {"url", "https://x/c.jar"}}}}},
        {"libraries", libs},
        {"mainClass", "net.example.Main"},
        {"type", "release"}};
}

// `checked` holds the two documents first, because the documents timing reads indices 0 and 1.
// After them come the library files, the mod jars and the loader jar.
struct Game {
    fs::path dir;
    std::string base = "1.20.1", loader = "47.4.0";
    json mods = json::array();
    std::vector<fs::path> checked;  // what installed() looks at, for the plain loop
    std::size_t doc_bytes = 0;
};

// Files get short fixed bodies ("jar", "lib", "mod") rather than content matching any sha1 written
// in the documents.
Game make_game(const fs::path& dir) {
    Game g;
    g.dir = dir;
    const std::string loader_id = g.base + "-forge-" + g.loader;
    // The base document is kept as downloaded (compact), the loader's as its installer writes it.
    json base = version_doc(g.base, 62, 1), loader = version_doc(loader_id, 32, 2);
    // The same `dump()` and `dump(2)` calls are written below, so this is the exact byte count of
    // the two files on disk.
    g.doc_bytes = base.dump().size() + loader.dump(2).size();
    write_file(dir / "versions" / g.base / (g.base + ".json"), base.dump());
    write_file(dir / "versions" / g.base / (g.base + ".jar"), "jar");
    write_file(dir / "versions" / loader_id / (loader_id + ".json"), loader.dump(2));
    write_file(dir / "versions" / loader_id / (loader_id + ".jar"), "jar");
    g.checked.push_back(dir / "versions" / g.base / (g.base + ".json"));
    g.checked.push_back(dir / "versions" / loader_id / (loader_id + ".json"));
    // Only the libraries `install::libs` returns for each document get a file and a place in
    // `checked`.
    for (const json* doc : {&base, &loader})
        for (const json* lib : install::libs(*doc)) {
            fs::path p = dir / "libraries" / (*lib)["downloads"]["artifact"]["path"].get<std::string>();
            write_file(p, "lib");
            g.checked.push_back(p);
        }
    // Sixty mods, all listed with the same sha1 string of 'c's.
    for (int i = 0; i < 60; ++i) {
        std::string file = "mod-" + std::to_string(i) + "-1.0.jar";
        g.mods.push_back({{"file", file}, {"sha1", std::string(40, 'c')}});
        write_file(dir / "mods" / file, "mod");
        g.checked.push_back(dir / "mods" / file);
    }
    // The loader jar goes last; the base jar is written but never added to `checked`.
    g.checked.push_back(dir / "versions" / loader_id / (loader_id + ".jar"));
    return g;
}

}  // namespace

int main(int argc, char** argv) {
    // The default index path is a compile-time definition; `--index` replaces it.
    std::string index_path = KAM_BENCH_ASSET_INDEX;
    double scale = 1.0;
    fs::path root = fs::temp_directory_path() / "kam-bench-downloads";
    // Options are read in pairs, so a lone trailing argument is ignored. Any name other than the
    // three known options exits.
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--index") index_path = argv[i + 1];
        else if (a == "--scale") scale = std::stod(argv[i + 1]);
        else if (a == "--dir") root = argv[i + 1];
        else die("unknown option " + a);
    }
    auto index = install::read_json(index_path);
    if (!index) die(index.error().message + " (give --index PATH)");

    // One synthetic object per distinct hash of the index, its size scaled.
    std::map<std::string, std::size_t> sizes;
    // `order` keeps every entry, repeats included. `sizes` is keyed by hash, and `emplace` keeps
    // the first size seen for a repeated hash.
    std::vector<std::string> order;  // the index's objects in document order, by hash
    for (const auto& [name, obj] : (*index)["objects"].items()) {
        std::string h = install::s(obj, "hash");
        // A size read as a double and multiplied by the scale, then truncated. For example, 1000
        // at scale 0.25 gives 250, and a missing size gives 0.
        sizes.emplace(h, std::size_t(obj.value("size", 0.0) * scale));
        order.push_back(h);
    }
    std::map<std::string, Object> objects;
    std::uint64_t seed = 0, bytes = 0;
    // Seeds 1, 2, 3, ... are handed out in sorted hash order, so every distinct hash gets
    // different content.
    for (const auto& [h, size] : sizes) {
        auto body = std::make_shared<const std::string>(content(size, ++seed));
        // The object's hash is the digest of its synthetic body; the index's own hash serves only
        // as the map key.
        objects[h] = {install::digest(*body, ""), body};
        bytes += size;
    }
    std::map<std::string, std::shared_ptr<const std::string>> by_path;
    // The server path is "/" + first two hex characters + "/" + the full digest, the same layout
    // as the download targets.
    for (const auto& [h, o] : objects) by_path["/" + o.hash.substr(0, 2) + "/" + o.hash] = o.body;
    std::printf("tree: %zu objects (%zu distinct), %.1f MB, scale factor %.3g\n", order.size(), objects.size(),
                double(bytes) / 1e6, scale);

    auto server = standin::start();
    // Any path not in `by_path` gets a 404 with no body.
    standin::route(*server, "GET", "/*", [&by_path](const standin::Seen& seen) {
        standin::Reply r;
        auto it = by_path.find(seen.path);
        if (it == by_path.end()) {
            r.status = 404;
            return r;
        }
        r.shared_body = it->second;
        return r;
    });
    const std::string origin = standin::origin(*server);
    // The client trusts the local server's test CA, so its HTTPS certificate verifies.
    auto client = http::make_client({.user_agent = "bench", .ca_file = standin::test_ca().cert_file});
    if (!client) die(client.error().message);

    // Starts from an empty root, so nothing left by an earlier run counts as already present.
    fs::remove_all(root);
    const fs::path ours = root / "ours" / "assets" / "objects", theirs = root / "aria2";
    std::vector<install::Item> items;
    // One item per entry of `order`, so a repeated hash yields several items with the same URL and
    // target.
    for (const auto& h : order) {
        const Object& o = objects.at(h);
        items.push_back(
            {origin + "/" + o.hash.substr(0, 2) + "/" + o.hash, ours / o.hash.substr(0, 2) / o.hash, o.hash});
    }
    // aria2 is given each distinct file once (our engine folds the repeats itself).
    const fs::path list = root / "aria2-input.txt";
    {
        fs::create_directories(root);
        std::ofstream in(list);
        // Each distinct object is listed once, with its output path and sha-1 checksum as indented
        // options under its URL.
        for (const auto& [h, o] : objects)
            in << origin << "/" << o.hash.substr(0, 2) << "/" << o.hash << "\n  out=" << o.hash.substr(0, 2) << "/"
               << o.hash << "\n  checksum=sha-1=" << o.hash << "\n";
    }
    // Ignores every progress report, so printing costs nothing in the timings.
    const auto no_progress = [](const std::string&, std::uint64_t, std::uint64_t, bool) {};
    const int runs = 3;

    // 1. Cold download.
    double t_ours = best_of(
        runs, [&] { fs::remove_all(ours); },
        [&] {
            // The reset removed `ours` beforehand, so every timed run downloads the whole tree.
            auto r = install::fetch_all(*client, items, "assets", no_progress);
            if (!r) die("fetch_all: " + r.error().message);
        });
    double t_aria = best_of(
        runs, [&] { fs::remove_all(theirs); },
        [&] {
            runtime::Spec spec;
            spec.program = "aria2c";
            // Sixteen parallel downloads with integrity checking against the listed checksums; the
            // CA option lets aria2c trust the local server.
            spec.args = {"-j16",
                         "-i",
                         list.string(),
                         "-d",
                         theirs.string(),
                         "--ca-certificate=" + standin::test_ca().cert_file,
                         "--file-allocation=none",
                         "--allow-overwrite=true",
                         "--auto-file-renaming=false",
                         "--check-integrity=true",
                         "--console-log-level=error",
                         "--summary-interval=0",
                         "--quiet=true"};
            auto out = runtime::run_captured(spec);
            if (!out || !out->exit.ok()) die("aria2c failed: " + (out ? out->err : out.error().message));
        });
    // Counts the regular files left by the last aria2c run; they must equal the number of distinct
    // objects.
    std::size_t fetched = 0;
    for (const auto& e : fs::recursive_directory_iterator(theirs)) fetched += e.is_regular_file();
    if (fetched != objects.size()) die("aria2c left " + std::to_string(fetched) + " files");

    // 2. Verify only: everything present, every digest checked.
    const std::size_t before = standin::log(*server).size();
    // There is no reset, so the files from the last cold run remain and every item is already
    // present.
    double t_verify = best_of(
        runs, [] {},
        [&] {
            auto r = install::fetch_all(*client, items, "assets", no_progress);
            if (!r) die("verify: " + r.error().message);
        });
    if (standin::log(*server).size() != before) die("the verify pass sent requests");
    const fs::path names = root / "files.txt";
    {
        // NUL-separated targets for `xargs -0`, one per item, so a repeated hash is hashed once
        // per repeat.
        std::ofstream out(names, std::ios::binary);
        for (const auto& item : items) out << item.target.string() << '\0';
    }
    // `hardware_concurrency` may return 0, and the max keeps at least one process.
    const std::string nproc = std::to_string(std::max(1u, std::thread::hardware_concurrency()));
    double t_sha = best_of(
        runs, [] {},
        [&] {
            runtime::Spec spec;
            spec.program = "sh";
            // After the script, "sh" becomes $0 and the list's path becomes $1. Each sha1sum gets
            // up to 64 files, with `nproc` of them running at once.
            spec.args = {"-c", "xargs -0 -P" + nproc + " -n 64 sha1sum < \"$1\" > /dev/null", "sh", names.string()};
            auto out = runtime::run_captured(spec);
            if (!out || !out->exit.ok()) die("sha1sum failed");
        });

    // 3. Quick readiness check on the installed tree (assets included) against stat alone.
    Game game = make_game(root / "ours");
    // Each timed run calls the check 300 times, and the per-call times below divide by `reps`.
    const int reps = 300;
    double t_ready = best_of(
        5, [] {},
        [&] {
            for (int i = 0; i < reps; ++i)
                if (!install::installed(game.dir, game.base, game.loader, game.mods)) die("tree not ready");
        });
    double t_stat = best_of(
        5, [] {},
        [&] {
            // The baseline does only a stat of every path in `checked` on each repetition.
            struct stat st {};
            for (int i = 0; i < reps; ++i)
                for (const auto& p : game.checked)
                    if (::stat(p.c_str(), &st) != 0) die("missing " + p.string());
        });

    // Times reading and parsing just the two documents, so the readiness time can be split into
    // parsing and the rest.
    double t_docs = best_of(
        5, [] {},
        [&] {
            for (int i = 0; i < reps; ++i)
                for (int d = 0; d < 2; ++d)
                    if (!install::read_json(game.checked[d])) die("unreadable document");
        });

    std::printf("1. cold download     fetch_all %.2f s  aria2c -j16 %.2f s   ratio %.2f (goal <= 1.0)\n", t_ours,
                t_aria, t_ours / t_aria);
    std::printf("2. verify only       fetch_all %.2f s  sha1sum -P%s %.2f s   ratio %.2f (goal <= 1.2)\n", t_verify,
                nproc.c_str(), t_sha, t_verify / t_sha);
    std::printf("3. readiness check   installed %.1f us  stat loop (%zu paths) %.1f us   ratio %.2f (goal <= 2.0)\n",
                t_ready / reps * 1e6, game.checked.size(), t_stat / reps * 1e6, t_ready / t_stat);
    // The remainder ratio takes the parse time out of the readiness time. For example, with 900 µs
    // ready, 500 µs docs and 200 µs stat, it is (900 − 500) / 200 = 2.0.
    std::printf("   of which reading and parsing the two documents (%zu bytes): %.1f us; the rest: ratio %.2f\n",
                game.doc_bytes, t_docs / reps * 1e6, (t_ready - t_docs) / t_stat);
    // Removed only on success; `die` exits before reaching this line.
    fs::remove_all(root);
    return 0;
}
