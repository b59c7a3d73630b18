// The launcher's update manifest: no update (204) unless the world was given a package, which
// it signs with minisign and offers under the AppImage target key.
#include <fstream>
#include <stdexcept>

#include <openssl/evp.h>

#include "standin/world/internal.hpp"

namespace world {
namespace {

// Sizes the buffer for EVP_EncodeBlock, which writes 4 characters per started 3-byte group plus a
// terminating NUL. For example, 100 bytes make 34 groups, so 136 characters and one NUL. The
// resize to the returned length drops that NUL.
std::string base64(const std::string& bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

}  // namespace

void route_updates(World& w) {
    auto& s = *w.server;
    const auto& o = w.options;
    // With no version configured, the manifest answers 204 with an empty body and no download
    // route is added.
    if (o.update_version.empty()) {
        standin::route_static(s, "/launcher/latest.json", {204, {}, ""});
        return;
    }
    const auto package = standin::read(o.update_package);
    // The package is copied into scratch under a fixed name so that minisign signs that copy and
    // writes its .minisig beside it.
    const auto copy = o.scratch / "update.AppImage";
    standin::write(copy, package);
    auto signed_ = standin::run(
        "minisign", {"-S", "-W", "-s", o.update_key.string(), "-m", copy.string(), "-x", copy.string() + ".minisig",
                     "-t", "timestamp:0\tfile:update.AppImage\tversion:" + o.update_version});
    // A signing failure aborts world start-up and carries minisign's stderr in the message.
    if (!signed_.exit.ok()) throw std::runtime_error("world: minisign failed: " + signed_.err);
    const json manifest = {{"version", o.update_version},
                           {"notes", "Stand-in release"},
                           {"pub_date", "2026-01-01T00:00:00Z"},
                           {"platforms",
                            {{"linux-x86_64-appimage",
                              {{"url", standin::origin(s) + "/launcher/download/update.AppImage"},
                               {"signature", base64(standin::read(copy.string() + ".minisig"))}}}}}};
    standin::route_static(s, "/launcher/latest.json", json_reply(manifest));
    const standin::Reply reply{200, {{"Content-Type", "application/octet-stream"}}, package, {}};
    // Without hold_update, the download is served at once. With it, each GET blocks until
    // let_update or world shutdown.
    if (!o.hold_update) {
        standin::route_static(s, "/launcher/download/update.AppImage", reply);
        return;
    }
    // The lambda captures the reply by value and the World by reference, so a held request relies
    // on the World's destructor waking it before the server goes away.
    standin::route(s, "GET", "/launcher/download/update.AppImage", [&w, reply](const standin::Seen&) {
        std::unique_lock l(w.m);
        w.update_wait.wait(l, [&] { return w.update_let || w.stopping; });
        // A request woken only by shutdown gets 503 instead of the package.
        return w.update_let ? reply : standin::Reply{503, {}, ""};
    });
}

}  // namespace world
