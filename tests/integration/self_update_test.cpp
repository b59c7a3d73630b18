// boot and install_update against a stand-in HTTPS site, with packages signed by the real
// minisign program using throwaway keys.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <algorithm>
#include <stdexcept>

#include "shell/core/version.hpp"
#include "install/game/launch_args.hpp"
#include "platform/self_updater/updater.hpp"
#include "shell/self_update/commands.hpp"
#include "standin/standin.hpp"
#include "support/minisign_tool.hpp"
#include "support/test_app.hpp"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Creates the parent directories and truncates, so the file ends up holding exactly `bytes`.
void write_file(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

std::string upper(std::string s) {
    // Each char is cast to unsigned char first, because std::toupper is undefined for negative
    // values other than EOF.
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

standin::Reply json_reply(const json& doc, int status = 200) {
    return {status, {{"Content-Type", "application/json"}}, doc.dump()};
}

// reset_exe writes this text as the executable before each install. Every failed install must
// leave exactly these bytes and no restart.
const std::string old_package = "old package, installed";

// Two key pairs are shared by the whole suite. The public key of `ours` is the one the updater is
// configured with; `theirs` signs packages that must be refused.
class SelfUpdate : public ::testing::Test {
protected:
    static inline fs::path keys_dir;
    static inline MinisignKeys ours, theirs;

    static void SetUpTestSuite() {
        // The process id in the name keeps parallel runs from sharing a key directory.
        keys_dir = fs::temp_directory_path() / ("kam-selfupdate-keys-" + std::to_string(::getpid()));
        ours = make_minisign_keys(keys_dir, "ours");
        theirs = make_minisign_keys(keys_dir, "theirs");
    }
    static void TearDownTestSuite() { fs::remove_all(keys_dir); }

    fs::path base;
    std::shared_ptr<standin::Server> site;
    Settings settings;
    Launcher st;
    std::unique_ptr<TestApp> app;
    int signed_files = 0;

    void SetUp() override {
        // Key-making errors from SetUpTestSuite are reported here, at the start of each test.
        ASSERT_TRUE(ours.error.empty()) << ours.error;
        ASSERT_TRUE(theirs.error.empty()) << theirs.error;
        // Each test gets its own directory, named by pid and test name. It is removed first so
        // leftovers from an earlier run cannot satisfy a check.
        base = fs::temp_directory_path() / ("kam-selfupdate-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(base);
        fs::create_directories(base);
        site = standin::start();
        settings.site_origin = standin::origin(*site);
        settings.updater_pubkey = ours.pubkey_b64;
        settings.ca_file = standin::test_ca().cert_file;
        // The table cases treat 0.1.27 as the running launcher's version; boot reports it in
        // BootResultMembersAndSiteFailures.
        auto client = http::make_client({"KaM-Launcher/0.1.27", settings.ca_file});
        ASSERT_TRUE(client) << client.error().message;
        st.client = *client;
        app = std::make_unique<TestApp>(base / "data");
        app->state->exe = base / "KaM-Launcher.AppImage";
        reset_exe();
        // With an empty object, boot sees no minimum version and no published digest unless a test
        // serves its own.
        serve_info(json::object());
    }
    void TearDown() override { fs::remove_all(base); }

    // Restores the old bytes and mode 0755 and zeroes the restart and event records, so each
    // install is judged only by what it did itself.
    void reset_exe() {
        write_file(app->state->exe, old_package);
        ::chmod(app->state->exe.c_str(), 0755);
        app->state->restarts = 0;
        app->state->events.clear();
    }
    std::string exe_bytes() {
        std::ifstream in(app->state->exe, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    void serve_info(const json& info) { standin::route_static(*site, "/api/launcher/version", json_reply(info)); }

    std::string sign(const std::string& bytes, const std::string& comment, const MinisignKeys& key) {
        // The running counter gives every signed file a new name within a test.
        const auto file = base / ("signed-" + std::to_string(signed_files++));
        write_file(file, bytes);
        return minisign_sign(key, file, comment);
    }
    // A manifest offering `version` whose package is `served`, signed as `signed_bytes`.
    void publish(const std::string& version, const std::string& served, const std::string& signature,
                 bool chunked = false) {
        // A chunked reply carries no length, which makes download progress report a null total.
        standin::Reply pkg{200, {{"Content-Type", "application/octet-stream"}}, served};
        pkg.chunked = chunked;
        standin::route_static(*site, "/download/package.AppImage", pkg);
        // The package is listed only under "linux-x86_64-appimage". The minisign signature text is
        // base64-encoded into the manifest.
        json manifest = {
            {"version", version},
            {"notes", "fixes"},
            {"pub_date", "2026-12-01T10:00:00Z"},
            {"platforms",
             {{"linux-x86_64-appimage",
               {{"url", settings.site_origin + "/download/package.AppImage"}, {"signature", to_base64(signature)}}}}}};
        standin::route_static(*site, "/launcher/latest.json", json_reply(manifest));
    }
    void publish_good(const std::string& version, const std::string& bytes, bool chunked = false) {
        // A trusted comment naming the offered version, signed with `ours`: the form the install
        // tests accept.
        publish(version, bytes, sign(bytes, "timestamp:1\tfile:package.AppImage\tversion:" + version, ours), chunked);
    }

    // `quick` is passed through to boot. ExecutableDigest shows that a quick boot skips the digest
    // check.
    Result<json> boot(bool quick = false) { return ::boot(settings, app->handle, st, quick); }
    Result<void> install(bool force) { return install_update(settings, app->handle, force); }
};

// Each row sets the manifest reply, checks boot's "update" member, then runs install without and
// with force. For example, "equal" (0.1.27) shows no update and plain install fails with "no
// update available", while forced install writes the package and restarts once. "newer" is the
// reverse: plain installs, forced fails.
TEST_F(SelfUpdate, ManifestTable) {
    enum Kind { status, offers };
    struct Case {
        const char* name;
        Kind kind;
        int status;           // for `status`
        const char* version;  // for `offers`
        json boot_update;
        // nullptr means that install call is expected to succeed; otherwise the text must appear
        // somewhere in the error.
        const char* plain;  // install_update without force: nullptr installs, else the error part
        const char* forced;
    };
    const Case cases[] = {
        {"204", status, 204, nullptr, nullptr, "no update available", "no update available"},
        {"500", status, 500, nullptr, nullptr, "500", "500"},
        {"newer", offers, 0, "0.1.28", "0.1.28", nullptr, "no update available"},
        {"newer with v", offers, 0, "v0.2.0", "0.2.0", nullptr, "no update available"},
        {"equal", offers, 0, "0.1.27", nullptr, "no update available", nullptr},
        {"older", offers, 0, "0.1.26", nullptr, "no update available", "no update available"},
        {"newer pre-release", offers, 0, "0.1.28-rc.1", "0.1.28-rc.1", nullptr, "no update available"},
        {"pre-release of ours", offers, 0, "0.1.27-rc.1", nullptr, "no update available", "no update available"},
    };
    for (const auto& c : cases) {
        const std::string package = std::string("package for ") + c.name;
        if (c.kind == status)
            standin::route_static(*site, "/launcher/latest.json", {c.status, {}, c.status == 204 ? "" : "oops"});
        else publish_good(c.version, package);

        auto b = boot(true);
        ASSERT_TRUE(b) << c.name << ": " << b.error().message;
        EXPECT_EQ((*b)["update"], c.boot_update) << c.name;

        for (bool force : {false, true}) {
            // The executable is reset between the plain and forced runs, so a success in one run
            // cannot hide a failure in the other.
            reset_exe();
            const char* expect = force ? c.forced : c.plain;
            auto r = install(force);
            if (!expect) {
                ASSERT_TRUE(r) << c.name << " force=" << force << ": " << r.error().message;
                EXPECT_EQ(exe_bytes(), package) << c.name;
                EXPECT_EQ(app->state->restarts, 1) << c.name;
            } else {
                ASSERT_FALSE(r) << c.name << " force=" << force;
                EXPECT_NE(r.error().message.find(expect), std::string::npos) << c.name << ": " << r.error().message;
                EXPECT_EQ(exe_bytes(), old_package) << c.name;
                EXPECT_EQ(app->state->restarts, 0) << c.name;
            }
        }
    }
}

// The four documents are an array, a manifest for another platform only, a top-level url with no
// signature, and a version that is not a number. Each still lets boot succeed with a null
// "update", but install must fail with some other error than "no update available".
TEST_F(SelfUpdate, BadManifestsGiveNoUpdateAndFailTheInstall) {
    const std::string sig = sign("x", "version:0.1.28", ours);
    const json bad[] = {
        json::array({1, 2}),
        {{"version", "0.1.28"},
         {"platforms", {{"windows-x86_64", {{"url", "https://x/y"}, {"signature", to_base64(sig)}}}}}},
        {{"version", "0.1.28"}, {"url", settings.site_origin + "/p"}},  // unsigned
        {{"version", "next"}, {"url", settings.site_origin + "/p"}, {"signature", to_base64(sig)}},
    };
    for (const auto& doc : bad) {
        standin::route_static(*site, "/launcher/latest.json", json_reply(doc));
        auto b = boot(true);
        ASSERT_TRUE(b) << doc.dump();
        EXPECT_TRUE((*b)["update"].is_null()) << doc.dump();
        auto r = install(false);
        ASSERT_FALSE(r) << doc.dump();
        EXPECT_NE(r.error().message, "no update available") << doc.dump();
    }
    standin::route_static(*site, "/launcher/latest.json", {200, {{"Content-Type", "application/json"}}, "{not json"});
    // This dereference relies on boot succeeding even when the manifest body does not parse.
    EXPECT_TRUE((*boot(true))["update"].is_null());
    EXPECT_FALSE(install(false));
    EXPECT_EQ(exe_bytes(), old_package);
}

TEST_F(SelfUpdate, OnlyAVerifiedPackageIsInstalled) {
    std::string package(50000, '\0');
    // A varying byte pattern, so flipping one bit at offset 20000 changes the package without luck
    // making it match.
    for (std::size_t i = 0; i < package.size(); ++i) package[i] = static_cast<char>(i * 7 + i / 300);
    std::string flipped = package;
    flipped[20000] ^= 0x04;
    // The text "version:0.1.20" and "version:0.1.28" are both 14 characters, so the replacement
    // keeps the signature's layout. Only the trusted comment changes, and it no longer matches
    // what was signed.
    auto forged = [&] {
        auto sig = sign(package, "timestamp:1\tversion:0.1.20", ours);
        auto at = sig.find("version:0.1.20");
        return sig.replace(at, 14, "version:0.1.28");
    };
    struct Case {
        const char* name;
        std::string served;
        std::string signature;
        const char* error;
    };
    // Each error is a fragment that must appear in the install error. In the "flipped package
    // byte" row the signature covers the unflipped bytes while the flipped ones are served.
    const Case cases[] = {
        {"good", package, sign(package, "timestamp:1\tfile:pkg\tversion:0.1.28", ours), nullptr},
        {"wrong version", package, sign(package, "timestamp:1\tversion:0.1.29", ours), "version"},
        {"no version field", package, sign(package, "timestamp:1\tfile:pkg", ours), "names no version"},
        {"flipped package byte", flipped, sign(package, "version:0.1.28", ours), "invalid"},
        {"forged trusted comment", package, forged(), "forged"},
        {"another key", package, sign(package, "version:0.1.28", theirs), "another key"},
    };
    for (const auto& c : cases) {
        reset_exe();
        publish("0.1.28", c.served, c.signature);
        auto r = install(false);
        if (!c.error) {
            ASSERT_TRUE(r) << c.name << ": " << r.error().message;
            EXPECT_EQ(exe_bytes(), package);
            struct stat s {};
            ASSERT_EQ(::stat(app->state->exe.c_str(), &s), 0);
            // The installed file must keep mode 0755 so it can still be executed.
            EXPECT_EQ(s.st_mode & 0777, 0755u);
            EXPECT_EQ(app->state->restarts, 1);
        } else {
            ASSERT_FALSE(r) << c.name;
            EXPECT_NE(r.error().message.find(c.error), std::string::npos) << c.name << ": " << r.error().message;
            EXPECT_EQ(exe_bytes(), old_package) << c.name;
            EXPECT_EQ(app->state->restarts, 0) << c.name;
        }
        // A name containing ".update-" left in the test directory would mean a temporary file
        // survived, whether the install succeeded or failed.
        for (const auto& e : fs::directory_iterator(base))
            EXPECT_EQ(e.path().filename().string().find(".update-"), std::string::npos)
                << c.name << ": left " << e.path();
    }
}

TEST_F(SelfUpdate, ProgressRisesToThePackageSize) {
    // 300000 bytes, served with and then without an announced length.
    std::string package(300000, 'p');
    for (bool chunked : {false, true}) {
        reset_exe();
        publish_good("0.1.28", package, chunked);
        auto r = install(false);
        ASSERT_TRUE(r) << r.error().message;
        const auto events = app->events_named("update-progress");
        ASSERT_GT(events.size(), 1u);
        std::uint64_t last = 0;
        // Each event must raise "done" strictly and carry exactly "done" and "total". "total" is
        // the package size when a length is known and null when the reply is chunked; the last
        // "done" must equal the full size.
        for (const auto& e : events) {
            ASSERT_TRUE(e["done"].is_number_unsigned()) << e.dump();
            EXPECT_GT(e["done"].get<std::uint64_t>(), last) << e.dump();
            last = e["done"].get<std::uint64_t>();
            if (chunked) EXPECT_TRUE(e["total"].is_null()) << e.dump();
            else EXPECT_EQ(e["total"], package.size()) << e.dump();
            EXPECT_EQ(e.size(), 2u) << e.dump();
        }
        EXPECT_EQ(last, package.size());
        EXPECT_EQ(exe_bytes(), package);
    }
}

// The package is held in memory until verified, so its size is bounded: an announced length
// over the limit stops the transfer at its head, a body without one once it passes the limit.
TEST_F(SelfUpdate, OversizedPackagesAreRefusedWhileArriving) {
    for (bool chunked : {false, true}) {
        SCOPED_TRACE(chunked ? "no length announced" : "length announced");
        // 3 << 20 is 3145728 bytes, far above the 100000-byte limit set below.
        publish_good("0.1.28", std::string(3 << 20, 'p'), chunked);
        self_updater::Config config;
        config.endpoint = settings.site_origin + "/launcher/latest.json";
        config.pubkey = settings.updater_pubkey;
        config.current = self_updater::Version{};  // anything offered is newer
        config.client = {"KaM-Launcher/0.1.27", settings.ca_file};
        config.max_package = 100000;
        auto u = self_updater::make_updater(config);
        ASSERT_TRUE(u) << u.error().message;
        auto offered = self_updater::check(*u);
        ASSERT_TRUE(offered && *offered);
        std::uint64_t most = 0;
        auto got = self_updater::download(*u, **offered,
                                          [&](std::uint64_t done, auto) { most = std::max(most, done); });
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error().message, "the update package is larger than 100000 bytes");
        EXPECT_LE(most, 100000u);
    }
}

// A failed send of "update-progress" is ignored: the verified package is still installed.
TEST_F(SelfUpdate, FailedProgressEventsDoNotStopTheUpdate) {
    const std::string package(100000, 'q');
    publish_good("0.1.28", package);
    // Only "update-progress" sends throw. Any other event is accepted without effect.
    app->handle.emit = [](const std::string& event, const json&) {
        if (event == "update-progress") throw std::runtime_error("the page is gone");
    };
    auto r = install(false);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(exe_bytes(), package);
    EXPECT_EQ(app->state->restarts, 1);
}

// "required" is true only when the served minimum is above 0.1.27. "0.1.27-beta" ranks below
// 0.1.27 and does not require an update, while "0.1.28-beta" ranks above it and does. A non-text
// value such as 28 is ignored.
TEST_F(SelfUpdate, MinimumLauncherVersion) {
    struct Case {
        const char* name;
        json min;
        bool required;
    };
    const Case cases[] = {
        {"absent", nullptr, false},
        {"equal", "0.1.27", false},
        {"greater", "0.1.28", true},
        {"greater minor", "0.2.0", true},
        {"lower", "0.1.9", false},
        {"pre-release of ours", "0.1.27-beta", false},
        {"pre-release of the next", "0.1.28-beta", true},
        {"not text", 28, false},
    };
    for (const auto& c : cases) {
        json info = {{"minecraft", "1.20.1"}};
        if (!c.min.is_null()) info["minLauncherVersion"] = c.min;
        serve_info(info);
        auto b = boot(true);
        ASSERT_TRUE(b) << c.name << ": " << b.error().message;
        EXPECT_EQ((*b)["required"], c.required) << c.name;
    }

    serve_info({{"minLauncherVersion", "latest"}});
    // The log is cleared so the check below sees only this boot's requests. An unparsable minimum
    // fails boot before the update manifest is ever fetched.
    standin::clear_log(*site);
    auto b = boot(true);
    ASSERT_FALSE(b);
    EXPECT_NE(b.error().message.find("latest"), std::string::npos) << b.error().message;
    for (const auto& seen : standin::log(*site)) EXPECT_NE(seen.path, "/launcher/latest.json");
}

TEST_F(SelfUpdate, BootResultMembersAndSiteFailures) {
    publish_good("0.1.30", "new");
    auto b = boot(true);
    ASSERT_TRUE(b) << b.error().message;
    // Comparing dumps checks that there are exactly these five members and their values;
    // nlohmann's default object keeps keys sorted, so the order is fixed.
    EXPECT_EQ(b->dump(), json({{"required", false},
                               {"tampered", false},
                               {"update", "0.1.30"},
                               {"version", "0.1.27"},
                               {"website", settings.site_origin}})
                             .dump());

    // Both a server error and a 200 whose body is not JSON on the version route must fail boot.
    for (const standin::Reply& reply : {standin::Reply{500, {}, "down"}, standin::Reply{200, {}, "<html>"}}) {
        standin::route_static(*site, "/api/launcher/version", reply);
        EXPECT_FALSE(boot(true)) << reply.status;
    }
}

// The build sets the version once: boot reports it, both clients send it, the game is told it.
TEST_F(SelfUpdate, OneVersionEverywhere) {
    const std::string version = KAM_RELEASE_VERSION;
    // A manifest offering 99.0.0 makes boot fetch it, so the self-updater's request is in the log
    // and its user agent can be checked.
    publish_good("99.0.0", "new");
    auto b = boot(true);
    ASSERT_TRUE(b) << b.error().message;
    EXPECT_EQ((*b)["version"], version);
    EXPECT_EQ(user_agent(), "KaM-Launcher/" + version);  // the shared client's
    bool checked = false;
    for (const auto& seen : standin::log(*site))
        if (seen.path == "/launcher/latest.json") {
            EXPECT_EQ(seen.headers.at("user-agent"), "KaM-Launcher/" + version) << "the self-updater's own client";
            checked = true;
        }
    EXPECT_TRUE(checked) << "boot never asked for the update manifest";
    const json doc = {
        {"arguments", {{"jvm", {"-Dminecraft.launcher.version=${launcher_version}"}}, {"game", json::array()}}}};
    // launch_args must replace ${launcher_version} in the JVM arguments with the build's version.
    const auto args = install::launch_args("/g", doc, json::object(), {}, std::nullopt, {}, "");
    EXPECT_NE(std::ranges::find(args, "-Dminecraft.launcher.version=" + version), args.end()) << json(args);
}

// "launcherSha256" maps a version to platform keys to hex digests. Only the 0.1.27 "linux-x86_64"
// text is compared, without regard to case; 40 characters are compared as SHA-1, so the first 40
// characters of the SHA-256 count as a mismatch. An unreadable executable counts as tampered, and
// a quick boot reports false.
TEST_F(SelfUpdate, ExecutableDigest) {
    const std::string exe = exe_bytes();
    const std::string sha256 = standin::sha256(exe), sha1 = standin::sha1(exe);
    const std::string other = standin::sha256("another build");
    const std::string key = "linux-x86_64";
    struct Case {
        const char* name;
        json published;
        bool quick;
        bool missing_exe;
        bool tampered;
    };
    const Case cases[] = {
        {"nothing published", nullptr, false, false, false},
        {"only another version", {{"0.1.26", {{key, other}}}}, false, false, false},
        {"another platform", {{"0.1.27", {{"windows-x86_64", other}}}}, false, false, false},
        {"not text", {{"0.1.27", {{key, 42}}}}, false, false, false},
        {"not an object", "abc", false, false, false},
        {"matching", {{"0.1.27", {{key, sha256}}}}, false, false, false},
        {"matching, upper case", {{"0.1.27", {{key, upper(sha256)}}}}, false, false, false},
        {"matching SHA-1 of 40 characters", {{"0.1.27", {{key, sha1}}}}, false, false, false},
        {"mismatched", {{"0.1.27", {{key, other}}}}, false, false, true},
        {"SHA-256 where SHA-1 is published", {{"0.1.27", {{key, sha256.substr(0, 40)}}}}, false, false, true},
        {"mismatched but quick", {{"0.1.27", {{key, other}}}}, true, false, false},
        {"unreadable executable", {{"0.1.27", {{key, sha256}}}}, false, true, true},
        {"unreadable but quick", {{"0.1.27", {{key, sha256}}}}, true, true, false},
    };
    for (const auto& c : cases) {
        json info = json::object();
        if (!c.published.is_null()) info["launcherSha256"] = c.published;
        serve_info(info);
        // Each row picks either the real executable or a path with no file behind it.
        app->state->exe = c.missing_exe ? base / "gone.AppImage" : base / "KaM-Launcher.AppImage";
        auto b = boot(c.quick);
        ASSERT_TRUE(b) << c.name << ": " << b.error().message;
        EXPECT_EQ((*b)["tampered"], c.tampered) << c.name;
    }
    // With no executable path, a full boot fails and a quick one, which skips the digest,
    // succeeds.
    app->state->exe.clear();  // the system cannot tell where the program is
    serve_info({{"launcherSha256", {{"0.1.27", {{key, sha256}}}}}});
    EXPECT_FALSE(boot(false));
    EXPECT_TRUE(boot(true));
}

}  // namespace
