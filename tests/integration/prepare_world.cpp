#include "integration/prepare_world.hpp"

#include "platform/http/client.hpp"

#include <stdlib.h>

#include <stdexcept>

namespace world {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// mkdtemp fills in the XXXXXX in place, so the string must stay writable; a failure throws.
fs::path make_temp(const char* prefix) {
    std::string t = (fs::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
    if (!::mkdtemp(t.data())) throw std::runtime_error("mkdtemp");
    return t;
}

}  // namespace

// Missing fields fall back to "?", 0 and false;
// {"stage":"assets","done":3,"total":10,"downloading":true} gives "assets 3/10 d".
std::string progress_text(const json& p) {
    return p.value("stage", "?") + " " + std::to_string(p.value("done", 0)) + "/" +
           std::to_string(p.value("total", 0)) + (p.value("downloading", false) ? " d" : "");
}

// The reference members bind to fields of content, so content must already be built when they are
// initialised.
World::World()
    : dir(make_temp("kam-prepare-")),
      server(standin::start()),
      origin(standin::origin(*server)),
      content(std::make_unique<standin::GameFiles>(origin, dir.parent_path() / (dir.filename().string() + "-build"))),
      app(dir),
      info(content->info),
      base_doc(content->base_doc),
      loader_doc(content->loader_doc),
      asset_index(content->asset_index),
      on_version(content->on_version),
      client_jar(content->client_jar) {
    fs::remove_all(dir.parent_path() / (dir.filename().string() + "-build"));
    settings.site_origin = settings.MANIFEST_ORIGIN = settings.ASSET_ORIGIN = settings.FORGE_MAVEN_ORIGIN =
        settings.ADOPTIUM_ORIGIN = origin;
    settings.ca_file = standin::test_ca().cert_file;
    auto client = http::make_client({"KaM-Launcher/0.1.27", settings.ca_file});
    if (!client) throw std::runtime_error(client.error().message);
    launcher.client = *client;
    standin::route_game_files(*server, *content);
}

World::~World() {
    launcher.client = {};  // its open connections would hold the server's stop until they time out
    server.reset();
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(dir, ec);
}

std::vector<std::string> World::requests() const {
    std::vector<std::string> out;
    for (auto& q : standin::log(*server)) out.push_back(q.path);
    return out;
}

std::vector<std::string> World::events() const {
    std::vector<std::string> out;
    for (auto& p : app.events_named("progress")) out.push_back(progress_text(p));
    return out;
}

}  // namespace world
