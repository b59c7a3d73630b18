#pragma once
// A complete set of outside services for a preparation, all on one stand-in HTTPS server on
// 127.0.0.1 (the documents and files are standin::GameFiles), with a Launcher and a test
// application pointed at it.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/runtime/process.hpp"
#include "shell/state/launcher.hpp"
#include "shell/core/settings.hpp"
#include "standin/game_files.hpp"
#include "standin/standin.hpp"
#include "support/test_app.hpp"

namespace world {

using standin::Installer;
using standin::lwjgl_path;
using standin::read;
using standin::run;
using standin::sha1;
using standin::sha256;
using standin::write;
using standin::zip;
using standin::ZipEntry;

struct World {
    std::filesystem::path dir;  // data dir = game root
    std::shared_ptr<standin::Server> server;
    std::string origin;
    std::unique_ptr<standin::GameFiles> content;
    Settings settings;
    Launcher launcher;
    TestApp app;

    // The served documents, as the tests change them.
    nlohmann::json& info;
    nlohmann::json& base_doc;
    nlohmann::json& loader_doc;
    nlohmann::json& asset_index;
    std::function<void()>& on_version;
    std::string& client_jar;

    World();
    ~World();
    World(const World&) = delete;

    std::filesystem::path game() const { return dir / "game"; }
    void publish() { content->publish(); }
    void serve(const std::string& path, std::string body) { content->serve(path, std::move(body)); }
    void java_archive(const std::string& name, const std::string& bytes) { content->java_archive(name, bytes); }
    void installer(Installer kind) { content->installer(kind); }
    std::vector<std::string> requests() const;  // paths, in arrival order
    // "stage done/total downloading" per progress event
    std::vector<std::string> events() const;
};

std::string progress_text(const nlohmann::json& payload);

}  // namespace world
