#pragma once
// The outside documents and files of a complete preparation, served from one stand-in server:
// the site's version info and mods, a version manifest with documents shaped like the real
// 1.20.1 ones, an asset index with repeated hashes, a Java runtime whose bin/java runs this
// machine's Java 17, and a loader installer compiled with javac that runs on it.
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/runtime/process.hpp"
#include "standin/standin.hpp"

namespace standin {

struct ZipEntry {
    std::string name;
    std::string content;
    unsigned mode;
    std::string symlink;  // non-empty: the entry is a link to this
    ZipEntry(std::string n, std::string c, unsigned m = 0644, std::string link = {})
        : name(std::move(n)), content(std::move(c)), mode(m), symlink(std::move(link)) {}
};
std::string zip(const std::vector<ZipEntry>& entries);
std::string read(const std::filesystem::path& file);
void write(const std::filesystem::path& file, const std::string& bytes);
// Runs a program to its end with both outputs captured.
runtime::Output run(const std::string& program, std::vector<std::string> args);
// Compiles Java sources (file name -> text) and gives the class files (name -> bytes).
std::map<std::string, std::string> javac(const std::map<std::string, std::string>& sources);

// How the loader installer behaves.
enum class Installer { ok, fails_loudly, writes_nothing };

extern const char* const lwjgl_path;
extern const char* const installer_path;  // served path of the loader installer jar

struct GameFiles {
    std::string origin;
    nlohmann::json info;        // version info document
    nlohmann::json base_doc;    // 1.20.1
    nlohmann::json loader_doc;  // what the installer writes
    nlohmann::json asset_index;
    nlohmann::json adoptium;           // the runtime query's reply
    std::function<void()> on_version;  // runs inside the version info reply, before it is sent
    std::string client_jar;
    std::map<std::string, std::string> files;  // served path -> body
    std::mutex m;

    // `scratch`: a folder for building the Java runtime archive (left empty afterwards).
    GameFiles(std::string origin, const std::filesystem::path& scratch);
    GameFiles(const GameFiles&) = delete;

    // Re-publishes the documents after a change (digests follow the content).
    void publish();
    void serve(const std::string& path, std::string body);
    void java_archive(const std::string& name, const std::string& bytes);
    void installer(Installer kind);
};

// Answers the version info, the runtime query and every served file on `server`.
void route_game_files(Server& server, GameFiles& files);

}  // namespace standin
