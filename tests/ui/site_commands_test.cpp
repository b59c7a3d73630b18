// `api`, `ping`, `game_dir` and `pack_counts` answering the page through the real bridge.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "platform/http/client.hpp"
#include "presence/presence.hpp"
#include "shell/start/dispatch.hpp"
#include "shell/state/launcher.hpp"
#include "standin/standin.hpp"
#include "support/processes.hpp"

#include "harness.hpp"
#include "program_window.hpp"
#undef Status  // Xlib's, from the harness; ours is the presence record

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Runs the call in the page through the bridge and folds every outcome into one json value for
// comparison: {"ok": value} when the promise resolves, {"rejected": reason} when it rejects, and
// {"script": message} when the script itself fails.
json invoke(const std::string& cmd, const json& args) {
    auto r = ui::js("main", "try { return {ok: await window.__KAM_IPC__.invoke(" + json(cmd).dump() + ", " +
                                args.dump() + ")}; } catch (e) { return {rejected: e}; }");
    return r ? *r : json({{"script", r.error().message}});
}

// Shared by every test in the process. `services` keeps raw pointers to `st` and `presence`, so a
// Program must stay at one address for as long as the services are used.
struct Program {
    fs::path xdg;
    std::shared_ptr<standin::Server> site = standin::start();
    Launcher st;
    Presence presence{runtime::make_channel<std::optional<Status>>()};
    command::Services services;
};

Program& program() {
    // Built on the first call and never deleted, so those pointers stay valid until the process
    // exits.
    static Program* p = [] {
        auto* p = new Program();
        // mkdtemp fills in the X's in place. Without a data home no test can run, so a failure
        // aborts.
        std::string t = (fs::temp_directory_path() / "kam-ui-xdg-XXXXXX").string();
        if (!mkdtemp(t.data())) std::abort();
        p->xdg = t;
        // The static's destructor runs at process exit. It ends the child processes before
        // removing the directory, and `ec` keeps a failed removal from throwing.
        static struct Cleanup {
            fs::path dir;
            ~Cleanup() {
                // The web view's processes write to the data home until they end, which
                // would be after this process has gone.
                support::end_all(support::children_of(::getpid()));
                std::error_code ec;
                fs::remove_all(dir, ec);
            }
        } cleanup{t};
        // Overwrites any inherited value, so the web view and the game folders use the fresh
        // directory.
        setenv("XDG_DATA_HOME", t.c_str(), 1);  // before GLib first reads it
        p->st.client = *http::make_client({"KaM-Launcher/0.1.27", standin::test_ca().cert_file});
        p->services.settings.site_origin = standin::origin(*p->site);
        p->services.st = &p->st;
        p->services.presence = &p->presence;
        return p;
    }();
    return *p;
}

class SiteCommands : public ::testing::Test {
protected:
    void SetUp() override {
        // Called first so the data home and services exist before the window's dispatcher can use
        // them.
        program();
        ui::open_program_window(program().services);
    }
};

TEST_F(SiteCommands, ApiAnswersValuesAndBareMessages) {
    auto& site = *program().site;
    standin::route_static(site, "/api/launcher/me", {200, {}, R"({"name":"Player"})"});
    standin::route_static(site, "/api/p2p/Ab3dE6g9", {400, {}, R"({"error":"not_found"})"});
    {
        // The session is set under its mutex because the dispatcher reads it while handling `api`.
        std::lock_guard l(program().st.session.m);
        program().st.session.value = Session{"ui-token", "", "", ""};
    }
    EXPECT_EQ(invoke("api", {{"method", "GET"}, {"path", "/api/launcher/me"}}), json({{"ok", {{"name", "Player"}}}}));
    EXPECT_EQ(invoke("api", {{"method", "GET"}, {"path", "/api/p2p/Ab3dE6g9"}}), json({{"rejected", "not_found"}}));
    EXPECT_EQ(invoke("api", {{"method", "GET"}, {"path", "/api/launcher/%2e%2e/x"}}), json({{"rejected", "bad path"}}));
    auto seen = standin::log(site);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].headers["authorization"], "Bearer ui-token");
}

TEST_F(SiteCommands, PingAnswersANumberOrNull) {
    // Binding port 0 on loopback and reading it back with getsockname gives `ping` a port that
    // accepts connections; a host without a port answers null.
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), len), 0);
    ASSERT_EQ(listen(fd, 8), 0);
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    auto open = invoke("ping", {{"host", "127.0.0.1:" + std::to_string(ntohs(a.sin_port))}});
    close(fd);
    ASSERT_TRUE(open.contains("ok")) << open.dump();
    EXPECT_TRUE(open["ok"].is_number_integer()) << open.dump();
    EXPECT_EQ(invoke("ping", {{"host", "127.0.0.1"}}), json({{"ok", nullptr}}));
}

TEST_F(SiteCommands, GameFoldersUnderTheDataHome) {
    // The folder lives under the data home set at startup.
    fs::path game = program().xdg / "com.karrowmere.launcher.uitest" / "game";
    EXPECT_EQ(invoke("game_dir", json::object()), json({{"ok", game.string()}}));
    EXPECT_TRUE(fs::is_directory(game / "shaderpacks"));
    std::ofstream(game / "mods" / "a.jar") << "x";
    std::ofstream(game / "resourcepacks" / "b.zip") << "x";
    EXPECT_EQ(invoke("pack_counts", json::object()), json({{"ok", {1, 0, 1}}}));
}

}  // namespace
