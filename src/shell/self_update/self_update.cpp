// boot, install_update and the self-updater they share.
#include "shell/self_update/self_update.hpp"
#include "shell/command/bridge_names.hpp"

#include <future>
#include <system_error>

#include "context/context.hpp"
#include "shell/core/version.hpp"

#include "install/downloads/hashing.hpp"
#include "shell/self_update/commands.hpp"
#include "shell/site/site.hpp"

namespace {

// The published digest of this version's executable for this platform, if any.
std::optional<std::string> published_digest(const nlohmann::json& info) {
    const std::string version(context::Identity{}.version);
    const auto key = self_updater::platform_key();
    if (!info.is_object()) return std::nullopt;
    auto all = info.find("launcherSha256");
    if (all == info.end() || !all->is_object()) return std::nullopt;
    auto mine = all->find(version);
    if (mine == all->end() || !mine->is_object()) return std::nullopt;
    auto value = mine->find(key);
    if (value == mine->end() || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

}  // namespace

self_updater::Version self_update::running_version() {
    // The compiled-in version always parses.
    return self_updater::parse_version(context::Identity{}.version).value_or(self_updater::Version{});
}

Result<self_updater::Updater> updater(const Settings& settings, app::Handle&, bool force) {
    self_updater::Config config;
    config.endpoint = settings.site_origin + "/launcher/latest.json";
    config.pubkey = settings.updater_pubkey;
    config.current = self_update::running_version();
    if (force)
        config.rule = [](const self_updater::Version& release, const self_updater::Version& current) {
            return release == current;
        };
    config.require_signed_version = true;
    config.client.user_agent = user_agent();
    config.client.ca_file = settings.ca_file;
    return self_updater::make_updater(std::move(config));
}

Result<nlohmann::json> boot(const Settings& settings, app::Handle& app, Launcher& st, bool quick) {
    auto u = updater(settings, app, false);
    auto info = TRY(version_info(settings, st.client));
    std::string min_text = "0.0.0";
    if (info.is_object())
        if (auto it = info.find("minLauncherVersion"); it != info.end() && it->is_string())
            min_text = it->get<std::string>();
    auto minimum = TRY(self_updater::parse_version(min_text));

    // The executable is hashed while the update check runs: the check never fails the boot,
    // so the answer is the one the steps give one after the other, without the wait.
    const auto published = quick ? std::nullopt : published_digest(info);
    std::filesystem::path exe;
    if (published) exe = app.executable_path();
    std::future<std::optional<std::string>> hashing;
    if (published && !exe.empty()) {
        try {
            // Streamed: the package may be large. Unreadable counts as tampered.
            hashing = std::async(std::launch::async, [&] { return install::file_digest(exe, *published); });
        } catch (const std::system_error&) {  // no thread to spare: hashed after the check
        }
    }

    nlohmann::json update = nullptr;
    if (u)
        if (auto offered = self_updater::check(*u); offered && *offered)
            update = self_updater::to_string((*offered)->version);

    bool tampered = false;
    if (published) {
        if (exe.empty()) return fail("cannot find the running program");
        const auto actual = hashing.valid() ? hashing.get() : install::file_digest(exe, *published);
        tampered = !actual || !install::digest_equal(*actual, *published);
    }

    return nlohmann::json{{"required", self_update::running_version() < minimum},
                          {"tampered", tampered},
                          {"update", update},
                          {"version", std::string(context::Identity{}.version)},
                          {"website", settings.site_origin}};
}

Result<void> install_update(const Settings& settings, app::Handle& app, bool force) {
    auto u = TRY(updater(settings, app, force));
    auto offered = TRY(self_updater::check(u));
    if (!offered) return fail("no update available");
    const auto& release = *offered;
    auto package = TRY(self_updater::download(u, release, [&](std::uint64_t done, std::optional<std::uint64_t> total) {
        app.emit(command::event::update_progress,
                 nlohmann::json{{"done", done}, {"total", total ? nlohmann::json(*total) : nlohmann::json(nullptr)}});
    }));
    TRY(self_updater::verify_package(u, release, package.bytes, &package.blake2b));
    TRY(self_updater::install_appimage(app.executable_path(), package.bytes));
    return app.restart();  // comes back in the program only when it failed; test handles record it
}
