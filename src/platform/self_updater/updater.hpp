#pragma once
// The launcher's self-updater: reads the update manifest, downloads the package it names with
// a callback per received block, checks the package's minisign signature and installs an
// AppImage in place of the running one.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/http/client.hpp"
#include "platform/self_updater/minisign.hpp"
#include "platform/self_updater/version.hpp"
#include "shell/core/error.hpp"

namespace self_updater {

// "linux-x86_64": the operating system, a hyphen, the processor architecture.
std::string platform_key();
// The manifest's target keys, first match wins: the AppImage package, then the platform.
std::vector<std::string> target_keys();

// Decides whether a release is offered: given the release's and the running version.
using Rule = std::function<bool(const Version& release, const Version& current)>;

struct Config {
    std::string endpoint;  // the manifest's URL
    std::string pubkey;    // minisign public key file, in Base64
    Version current;
    Rule rule;                           // empty: the release must be newer than the running version
    bool require_signed_version = true;  // the trusted comment must name the release version
    // The package is held in memory until it is verified: a larger one is refused.
    std::uint64_t max_package = std::uint64_t{512} << 20;
    http::ClientOptions client;
};

struct Release {
    std::string version_text;  // as the manifest writes it
    Version version;
    std::string notes;
    std::string pub_date;
    std::string url;
    Signature signature;
};

struct Updater {
    Config config;
    PublicKey key;
    http::Client client;  // the updater's own, not the shared one
};

Result<Updater> make_updater(Config config);

// Reads a manifest document; `keys` are looked up in "platforms" in order.
Result<Release> parse_manifest(const nlohmann::json& doc, const std::vector<std::string>& keys);

// The offered release, nothing when the manifest offers none (status 204) or the rule refuses it.
Result<std::optional<Release>> check(const Updater& updater);

// A downloaded package, and the BLAKE2b-512 of its bytes taken as the blocks arrived.
struct Package {
    std::string bytes;
    Digest blake2b{};
};

// Called per received block with the bytes so far and the announced length, if any.
using OnBlock = std::function<void(std::uint64_t done, std::optional<std::uint64_t> total)>;
Result<Package> download(const Updater& updater, const Release& release, const OnBlock& on_block);

// The signature over `bytes`, and the version that its trusted comment names. `blake2b`, when
// given, is that of `bytes` (see Package): a prehashed signature is checked against it.
Result<void> verify_package(const Updater& updater, const Release& release, std::string_view bytes,
                            const Digest* blake2b = nullptr);

// Equal as versions with leading "v"s dropped, or as text when either does not parse.
bool same_version(std::string_view a, std::string_view b);

// Replaces the file at `package` (links followed) by exactly `bytes`: a temp file beside it,
// mode 0755, flushed to disk, renamed over it.
Result<void> install_appimage(const std::filesystem::path& package, std::string_view bytes);

}  // namespace self_updater
