#pragma once
// A complete set of outside services for a preparation, all on one stand-in HTTPS server on
// 127.0.0.1: the site's version info and mods, a version manifest with documents shaped like
// the real 1.20.1 ones, an asset index with repeated hashes, a Java runtime whose bin/java runs
// this machine's Java 17, and a loader installer compiled with javac.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/runtime/process.hpp"
#include "core/launcher.hpp"
#include "core/settings.hpp"
#include "standin/standin.hpp"
#include "support/test_app.hpp"

namespace world {

struct ZipEntry {
    std::string name;
    std::string content;
    unsigned mode;
    std::string symlink;  // non-empty: the entry is a link to this
    ZipEntry(std::string n, std::string c, unsigned m = 0644, std::string link = {})
        : name(std::move(n)), content(std::move(c)), mode(m), symlink(std::move(link)) {}
};
std::string zip(const std::vector<ZipEntry>& entries);
std::string sha1(const std::string& bytes);
std::string sha256(const std::string& bytes);
std::string read(const std::filesystem::path& file);
// Runs a program to its end with both outputs captured.
proc::Output run(const std::string& program, std::vector<std::string> args);
void write(const std::filesystem::path& file, const std::string& bytes);

// How the loader installer behaves.
enum class Installer { ok, fails_loudly, writes_nothing };

struct World {
    std::filesystem::path dir;  // data dir = game root
    std::shared_ptr<standin::Server> server;
    std::string origin;
    Settings settings;
    Launcher launcher;
    TestApp app;

    nlohmann::json info;         // version info document
    nlohmann::json base_doc;     // 1.20.1
    nlohmann::json loader_doc;   // what the installer writes
    nlohmann::json asset_index;
    nlohmann::json adoptium;     // the runtime query's reply
    std::function<void()> on_version;  // runs inside the version info reply, before it is sent
    std::string client_jar;
    std::map<std::string, std::string> files;  // served path -> body
    std::mutex m;

    World();
    ~World();
    World(const World&) = delete;

    std::filesystem::path game() const { return dir / "game"; }
    // Re-publishes the documents after a test changed them (digests follow the content).
    void publish();
    void serve(const std::string& path, std::string body);
    void java_archive(const std::string& name, const std::string& bytes);
    void installer(Installer kind);
    std::vector<std::string> requests() const;  // paths, in arrival order
    // "stage done/total downloading" per progress event
    std::vector<std::string> events() const;
};

// The library paths and native names the fixture uses.
extern const char* const lwjgl_path;
std::string progress_text(const nlohmann::json& payload);

}  // namespace world
