// The real package on a player's machine: the AppImage file itself is the program the driver
// starts, through FUSE and from an extracted copy; and the package updating itself to a
// second one of the next version, signed and served by the world.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "e2e/road.hpp"
#include "platform/runtime/process.hpp"
#include "standin/game_files.hpp"

namespace road {
namespace {

using namespace std::chrono_literals;

fs::path applications() {
    return fs::path(env("HOME")) / "Applications";
}
fs::path installed() {
    return applications() / "KaM_Launcher.AppImage";
}

void install_first_package() {
    fs::create_directories(applications());
    fs::copy_file(KAM_TEST_APPIMAGE, installed(), fs::copy_options::overwrite_existing);
    fs::permissions(installed(), fs::perms(0755));
}

// The running program's answer to `boot`, asked through the page's own bridge.
json boot_result(Road& r, bool quick = true) {
    webdriver::script(r.driver, R"(
        window.__bootResult = null;
        window.__KAM_IPC__.invoke('boot', { quick: arguments[0] }).then(
          (v) => { window.__bootResult = v; }, (e) => { window.__bootResult = { failed: String(e) }; });)",
                      json::array({quick}));
    json v;
    webdriver::wait_until([&] { return (v = webdriver::script(r.driver, "return window.__bootResult")).is_object(); });
    return v;
}

std::map<std::string, std::string> environ_of(pid_t pid) {
    std::map<std::string, std::string> out;
    std::ifstream in("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
    for (std::string e; std::getline(in, e, '\0');)
        if (auto eq = e.find('='); eq != std::string::npos) out[e.substr(0, eq)] = e.substr(eq + 1);
    return out;
}

fs::path exe_of(pid_t pid) {
    std::error_code ec;
    return fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
}

// The process the driver started: the package's runtime, which became the launcher.
pid_t launcher_of(Road& r) {
    pid_t found = -1;
    webdriver::wait_until([&] {
        for (pid_t child : webdriver::children(r.driver.process.pid))
            if (exe_of(child).filename() == "kam-launcher") found = child;
        return found > 0;
    });
    return found;
}

// The mount's type and options when `dir` is mounted, else "".
std::string mount_of(const std::string& dir) {
    std::ifstream in("/proc/mounts");
    for (std::string dev, at, type, opts, rest; in >> dev >> at >> type >> opts && std::getline(in, rest);)
        if (at == dir) return type + " " + opts;
    return "";
}

void started(Road& r, bool extract) {
    // The start screen of a first start.
    ASSERT_EQ(shown_text(r, "[data-screen=terms] h1"), text_of("terms.title", {}, true));
    picture(r, "start screen");
    const auto b = boot_result(r);
    EXPECT_EQ(b["version"], KAM_RELEASE_VERSION) << b;

    const pid_t launcher = launcher_of(r);
    ASSERT_GT(launcher, 0) << "no launcher under the package's runtime";
    const auto vars = environ_of(launcher);
    const std::string appdir = vars.count("APPDIR") ? vars.at("APPDIR") : "";
    EXPECT_EQ(vars.count("APPIMAGE") ? vars.at("APPIMAGE") : "", installed().string());
    EXPECT_TRUE(exe_of(launcher).string().starts_with(appdir + "/")) << exe_of(launcher) << " in " << appdir;
    if (!extract && fs::path(appdir).filename().string().starts_with(".extracted_")) {
        close(r);
        GTEST_SKIP() << "FUSE cannot mount here: the package ran from an extracted copy";
    }
    if (extract) {
        EXPECT_EQ(mount_of(appdir), "");
        EXPECT_EQ(fs::status(appdir).permissions() & fs::perms::all, fs::perms::owner_all) << "a private folder";
        EXPECT_TRUE(fs::exists(fs::path(appdir) / "AppRun"));
    } else {
        EXPECT_TRUE(mount_of(appdir).starts_with("fuse.kam-appimage ro,")) << mount_of(appdir);
    }
    close(r);
    EXPECT_TRUE(webdriver::wait_until([&] { return mount_of(appdir).empty() && !fs::exists(appdir); }, 30s))
        << "left behind when the program ended: " << appdir;
}

void start_package(bool extract) {
    install_first_package();
    Road r;
    std::map<std::string, std::string> vars;
    if (extract) vars["APPIMAGE_EXTRACT_AND_RUN"] = "1";
    open(r, {}, vars, installed().string());
    if (::testing::Test::HasFatalFailure()) return;
    started(r, extract);
    ::unsetenv("APPIMAGE_EXTRACT_AND_RUN");
}

TEST(Package, StartsThroughFuse) {
    start_package(false);
}
TEST(Package, StartsFromAnExtractedCopy) {
    start_package(true);
}

// The integrity check reads the package file itself: its digest as published passes, any
// other is reported as tampered.
TEST(Package, IntegrityCheckReadsThePackageFile) {
    install_first_package();
    auto sum = runtime::run_captured(
        runtime::Spec{"sha256sum", {installed().string()}, {}, runtime::Stream::pipe, runtime::Stream::pipe});
    ASSERT_TRUE(sum && sum->exit.ok());
    const std::string digest = sum->out.substr(0, 64);
    const std::string other(64, 'a');
    for (const auto& [published, tampered] : {std::pair{digest, false}, std::pair{other, true}}) {
        SCOPED_TRACE(tampered ? "another digest published" : "the package's digest published");
        Road r;
        open(
            r,
            [&](world::Options& o) {
                o.launcher_sha256 = {{KAM_RELEASE_VERSION, {{"linux-x86_64", published}}}};
            },
            {}, installed().string());
        if (::testing::Test::HasFatalFailure()) return;
        ASSERT_TRUE(wait_shown(r, "[data-screen=terms]"));
        const auto b = boot_result(r, false);
        EXPECT_EQ(b["tampered"], tampered) << b;
        close(r);
    }
}

// --- updating itself ---

// Requests that reached the world from a launcher of `version`.
std::size_t requests_from(Road& r, const std::string& version) {
    const auto all = requests(r);
    return std::ranges::count_if(all,
                                 [&](const json& q) { return q.value("user-agent", "") == "KaM-Launcher/" + version; });
}

// The launchers started from the package file at `path`. A child the launcher has forked and
// not yet turned into another program (a web process on its way, say) looks like the launcher
// itself for a moment; it is no second start, so only launchers whose parent is none are counted.
std::vector<pid_t> running_package(const fs::path& path) {
    std::vector<pid_t> all;
    std::error_code ec;
    for (auto& e : fs::directory_iterator("/proc", ec)) {
        const auto name = e.path().filename().string();
        if (name.empty() || !std::ranges::all_of(name, ::isdigit)) continue;
        const pid_t pid = std::stoi(name);
        if (exe_of(pid).filename() != "kam-launcher") continue;
        const auto vars = environ_of(pid);
        if (auto it = vars.find("APPIMAGE"); it != vars.end() && it->second == path.string()) all.push_back(pid);
    }
    std::vector<pid_t> out;
    for (pid_t pid : all)
        if (auto st = webdriver::proc_stat(pid); !st || std::ranges::find(all, st->parent) == all.end())
            out.push_back(pid);
    return out;
}

// Where the desktop tests run the package (KAM_E2E_DESKTOP, a Debian suite, and KAM_E2E_USER,
// root or player), the launcher `pid` runs there: in that system's root, as that user.
void on_the_desktop(pid_t pid) {
    const auto suite = env("KAM_E2E_DESKTOP");
    if (suite.empty()) return;
    std::ifstream os("/proc/" + std::to_string(pid) + "/root/etc/os-release");
    std::string line, codename;
    while (std::getline(os, line))
        if (line.starts_with("VERSION_CODENAME=")) codename = line.substr(17);
    EXPECT_EQ(codename, suite) << "the launcher runs in another system";
    struct stat st {};
    ASSERT_EQ(::stat(("/proc/" + std::to_string(pid)).c_str(), &st), 0);
    EXPECT_EQ(st.st_uid == 0, env("KAM_E2E_USER") == "root") << "the launcher runs as user " << st.st_uid;
}

// With `held`, the package's download waits for world::let_update: an update that goes through
// restarts the program, which ends the driver's session, so the road reads the page first.
void open_with_update(Road& r, const fs::path& signing_key, const std::map<std::string, std::string>& vars = {},
                      bool held = false) {
    install_first_package();
    open(
        r,
        [&](world::Options& o) {
            o.update_version = KAM_NEXT_VERSION;
            o.update_package = KAM_TEST_APPIMAGE_NEXT;
            o.update_key = signing_key;
            o.hold_update = held;
        },
        vars, installed().string());
}

// The answer of `command`, asked through the page's own bridge: its failure's message.
std::string command_failure(Road& r, const std::string& command) {
    webdriver::script(r.driver, R"(
        window.__answer = null;
        window.__KAM_IPC__.invoke(arguments[0]).then(
          () => { window.__answer = 'answered'; }, (e) => { window.__answer = String(e); });)",
                      json::array({command}));
    json v;
    webdriver::wait_until([&] { return (v = webdriver::script(r.driver, "return window.__answer")).is_string(); },
                          120s);
    return v.is_string() ? v.get<std::string>() : "";
}

// A package the player moved or renamed while it runs is no file to update, nor one to start
// again: the update and the restart are refused with a message, nothing is written anywhere,
// and the launcher goes on running.
void moved_package_keeps_running(bool extract) {
    if (std::string(KAM_TEST_UPDATER_PUBKEY).empty()) GTEST_SKIP() << "no minisign when the build was configured";
    Road r;
    std::map<std::string, std::string> vars;
    if (extract) vars["APPIMAGE_EXTRACT_AND_RUN"] = "1";
    open_with_update(r, KAM_TEST_UPDATER_KEY, vars);
    if (::testing::Test::HasFatalFailure()) return;
    const pid_t launcher = launcher_of(r);
    ASSERT_GT(launcher, 0);
    // The program inside the image, as the launcher sees it (in its own root and mounts).
    const auto program = "/proc/" + std::to_string(launcher) + "/root" + environ_of(launcher)["APPDIR"] +
                         "/usr/bin/kam-launcher";
    const auto inside = standin::read(program);
    ASSERT_FALSE(inside.empty()) << program;
    const auto moved = applications() / "KaM Launcher (old).AppImage";
    fs::rename(installed(), moved);
    terms(r);
    if (::testing::Test::HasFatalFailure()) return;
    // The refused update ends the start on the boot screen, with its message upper-cased.
    const auto shown = shown_text(r, "[data-screen=boot] .detail.failed", 120s);
    EXPECT_NE(shown.find("IS NO LONGER THERE"), std::string::npos) << shown;
    const auto said = command_failure(r, "install_update");
    EXPECT_NE(said.find("is no longer there"), std::string::npos) << said;
    const auto restart_said = command_failure(r, "restart");
    EXPECT_EQ(restart_said, "cannot start " + installed().string() + " again: No such file or directory");
    EXPECT_EQ(standin::read(moved), standin::read(KAM_TEST_APPIMAGE)) << "the moved package, byte for byte";
    for (auto& e : fs::directory_iterator(applications())) EXPECT_EQ(e.path(), moved) << "written";
    EXPECT_EQ(standin::read(program), inside) << "the program inside the image was replaced";
    EXPECT_EQ(::kill(launcher, 0), 0) << "the launcher ended";
    EXPECT_EQ(boot_result(r)["version"], KAM_RELEASE_VERSION);
    EXPECT_EQ(requests_from(r, KAM_NEXT_VERSION), 0u);
    close(r);
    ::unsetenv("APPIMAGE_EXTRACT_AND_RUN");
}

TEST(Package, AMovedPackageRefusesTheUpdateThroughFuse) {
    moved_package_keeps_running(false);
}
TEST(Package, AMovedPackageRefusesTheUpdateFromAnExtractedCopy) {
    moved_package_keeps_running(true);
}

void updates_itself(bool extract) {
    if (std::string(KAM_TEST_UPDATER_PUBKEY).empty()) GTEST_SKIP() << "no minisign when the build was configured";
    Road r;
    std::map<std::string, std::string> vars;
    if (extract) vars["APPIMAGE_EXTRACT_AND_RUN"] = "1";
    open_with_update(r, KAM_TEST_UPDATER_KEY, vars, true);
    if (::testing::Test::HasFatalFailure()) return;
    const auto old_program = webdriver::children(r.driver.process.pid);
    on_the_desktop(launcher_of(r));
    terms(r);
    if (::testing::Test::HasFatalFailure()) return;
    world::let_update(*r.world);
    const auto next = standin::read(KAM_TEST_APPIMAGE_NEXT);
    ASSERT_TRUE(webdriver::wait_until([&] { return standin::read(installed()) == next; }, 120s))
        << "the package never replaced itself";
    struct stat st {};
    ASSERT_EQ(::stat(installed().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    for (auto& e : fs::directory_iterator(applications())) EXPECT_EQ(e.path(), installed()) << "left behind";
    // The old program ends; the new package starts and its launcher speaks as the next version.
    EXPECT_TRUE(webdriver::wait_until(
        [&] { return std::ranges::none_of(old_program, [](pid_t p) { return ::kill(p, 0) == 0; }); }, 60s))
        << "the old package still runs";
    EXPECT_TRUE(webdriver::wait_until([&] { return requests_from(r, KAM_NEXT_VERSION) > 0; }, 120s))
        << "the next version never asked the world anything";
    EXPECT_EQ(requests_to(r, "GET /launcher/download/update.AppImage").size(), 1u);
    const auto now = running_package(installed());
    EXPECT_EQ(now.size(), 1u) << "the new package runs, once";
    for (pid_t p : now) on_the_desktop(p);
    for (pid_t p : now) ::kill(p, SIGTERM);
    EXPECT_TRUE(webdriver::wait_until([&] { return running_package(installed()).empty(); }, 60s));
    close(r);
    ::unsetenv("APPIMAGE_EXTRACT_AND_RUN");
}

TEST(Package, UpdatesItselfToTheNextPackageThroughFuse) {
    updates_itself(false);
}
TEST(Package, UpdatesItselfToTheNextPackageFromAnExtractedCopy) {
    updates_itself(true);
}

TEST(Package, AWronglySignedPackageLeavesTheOldFile) {
    if (std::string(KAM_TEST_UPDATER_PUBKEY).empty()) GTEST_SKIP() << "no minisign when the build was configured";
    // Another key than the one the program trusts.
    const auto keys = fs::path(env("HOME")) / "other-key";
    fs::create_directories(keys);
    auto made = runtime::run_captured(
        runtime::Spec{"minisign",
                      {"-G", "-f", "-W", "-p", (keys / "k.pub").string(), "-s", (keys / "k.key").string()},
                      {},
                      runtime::Stream::pipe,
                      runtime::Stream::pipe});
    ASSERT_TRUE(made && made->exit.ok()) << (made ? made->err : made.error().message);
    Road r;
    open_with_update(r, keys / "k.key");
    if (::testing::Test::HasFatalFailure()) return;
    const auto first = standin::read(KAM_TEST_APPIMAGE);
    terms(r);
    if (::testing::Test::HasFatalFailure()) return;
    ASSERT_TRUE(
        webdriver::wait_until([&] { return !requests_to(r, "GET /launcher/download/update.AppImage").empty(); }, 60s));
    // The refused update ends the boot with its failure and RETRY.
    ASSERT_TRUE(shows(r, "[data-screen=boot] .step-label", text_of("boot.failed")))
        << "the boot did not stop at the refused update";
    EXPECT_TRUE(shown(r, "[data-screen=boot] .retry"));
    EXPECT_EQ(standin::read(installed()) == first, true) << "the old package, byte for byte";
    for (auto& e : fs::directory_iterator(applications())) EXPECT_EQ(e.path(), installed()) << "left behind";
    EXPECT_EQ(requests_from(r, KAM_NEXT_VERSION), 0u);
    EXPECT_EQ(boot_result(r)["version"], KAM_RELEASE_VERSION);
    picture(r, "after the refused update");
    close(r);
}

}  // namespace
}  // namespace road
