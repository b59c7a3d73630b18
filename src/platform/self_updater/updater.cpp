// Building the updater, downloading the package.
#include "platform/self_updater/updater.hpp"

#include <curl/curl.h>

#include <map>
#include <mutex>
#include <utility>

namespace self_updater {
namespace {

constexpr std::uint64_t kReserveLimit = std::uint64_t{1} << 30;

// One client per set of options for the life of the process, so its connection to the site
// outlives a check: the checks come every minute and before each queue.
Result<http::Client> kept_client(const http::ClientOptions& options) {
    static std::mutex m;
    static std::map<std::pair<std::string, std::string>, http::Client> kept;
    std::lock_guard l(m);
    const auto key = std::pair{options.user_agent, options.ca_file};
    if (auto it = kept.find(key); it != kept.end()) return it->second;
    auto client = http::make_client(options);
    if (client) kept.emplace(key, *client);
    return client;
}

}  // namespace

Result<Updater> make_updater(Config config) {
    CURLU* url = curl_url();
    if (!url) return fail("out of memory");
    const CURLUcode rc = curl_url_set(url, CURLUPART_URL, config.endpoint.c_str(), 0);
    curl_url_cleanup(url);
    if (rc != CURLUE_OK) return fail(std::string("invalid update endpoint: ") + curl_url_strerror(rc));
    if (!config.endpoint.starts_with("https://")) return fail("the update endpoint must be https");
    auto key = TRY(parse_public_key(config.pubkey));
    auto client = TRY(kept_client(config.client));
    return Updater{std::move(config), key, std::move(client)};
}

Result<std::optional<Release>> check(const Updater& u) {
    http::Request req;
    req.url = u.config.endpoint;
    req.headers.push_back({"Accept", "application/json"});
    auto resp = TRY(http::send(u.client, req));
    if (resp.status == 204) return std::optional<Release>();
    if (!http::is_success(resp.status)) return fail(http::status_error_text(resp.status, resp.url));
    auto doc = TRY(http::json_body(resp));
    auto release = TRY(parse_manifest(doc, target_keys()));
    const bool offered = u.config.rule ? u.config.rule(release.version, u.config.current)
                                       : release.version > u.config.current;
    if (!offered) return std::optional<Release>();
    return std::optional<Release>(std::move(release));
}

Result<Package> download(const Updater& u, const Release& release, const OnBlock& on_block) {
    http::Request req;
    req.url = release.url;
    req.headers.push_back({"Accept", "application/octet-stream"});
    const std::uint64_t limit = u.config.max_package;
    const std::string too_large = "the update package is larger than " + std::to_string(limit) + " bytes";
    std::string bytes;
    Prehash hash;
    prehash_start(hash);
    std::optional<std::uint64_t> total;
    std::optional<std::string> broke;  // what ended the transfer from inside a handler
    // The handlers run inside the HTTP library's callbacks: nothing may be thrown through them.
    http::StreamHandlers h;
    h.on_head = [&](long status, std::optional<std::uint64_t> length) {
        if (!http::is_success(status)) return false;
        if (length && *length > limit) {
            broke = too_large;
            return false;
        }
        total = length;
        // The announced length is only a hint: a huge one must not be taken at its word.
        if (length && *length <= kReserveLimit) {
            try {
                bytes.reserve(*length);
            } catch (...) {}
        }
        return true;
    };
    h.on_data = [&](std::string_view block) {
        // Whatever the head said, the body itself may not outgrow the limit.
        if (block.size() > limit - bytes.size()) {
            broke = too_large;
            return false;
        }
        try {
            bytes.append(block);
        } catch (...) {
            broke = "the update package does not fit in memory";
            return false;
        }
        prehash_add(hash, block);
        if (on_block) {
            try {
                on_block(bytes.size(), total);
            } catch (...) {  // progress is best effort
            }
        }
        return true;
    };
    auto status = http::stream(u.client, req, h);
    if (broke) return fail(*broke);
    if (!status) return std::unexpected(status.error());
    if (!http::is_success(*status)) return fail(http::status_error_text(*status, release.url));
    return Package{std::move(bytes), prehash_end(hash)};
}

}  // namespace self_updater
