// The mod loader: its installer when needed, its libraries, its client jar.
#include "install/prepare/forge.hpp"
#include "shell/command/bridge_names.hpp"

#include <deque>
#include <system_error>

#include "install/downloads/fetch.hpp"
#include "install/downloads/paths.hpp"
#include "install/prepare/json.hpp"
#include "install/downloads/files.hpp"
#include "install/downloads/get.hpp"
#include "install/prepare/prepare.hpp"
#include "install/prepare/rules.hpp"
#include "platform/text/lossy_utf8.hpp"
#include "platform/runtime/process.hpp"

namespace install {
namespace fs = std::filesystem;
namespace {

// Returns a static null document when lib has no object "downloads" holding an "artifact", so
// callers get a reference without copying; the artifact itself may still be a non-object.
const nlohmann::json& artifact(const nlohmann::json& lib) {
    static const nlohmann::json none;
    if (!lib.is_object()) return none;
    auto d = lib.find("downloads");
    if (d == lib.end() || !d->is_object()) return none;
    auto a = d->find("artifact");
    return a == d->end() ? none : *a;
}

// A missing or empty url counts as none; these are the libraries the installer has to produce.
bool has_url(const nlohmann::json& art) {
    return !s(art, "url").empty();
}

// Fails when safe_relative rejects the value; otherwise joins its result onto folder.
Result<fs::path> below(const fs::path& folder, const std::string& value) {
    auto rel = TRY(install::safe_relative(value));
    return folder / rel;
}

// The loader document when it reads and every library only the installer makes is present.
Result<std::optional<nlohmann::json>> in_place(const fs::path& doc_path, const fs::path& libraries) {
    auto doc = read_json(doc_path);
    // A missing or unparsable document is not an error here; it only means the installer must run.
    if (!doc) return std::optional<nlohmann::json>{};
    for (const auto* lib : libs(*doc)) {
        const auto& art = artifact(*lib);
        // Only artifacts without a url are checked here, because downloadable ones are fetched
        // later in install_forge anyway.
        if (!art.is_object() || has_url(art)) continue;
        // An unsafe path is a real failure, not a reason to reinstall.
        auto path = TRY(below(libraries, s(art, "path")));
        std::error_code ec;
        if (!fs::exists(path, ec)) return std::optional<nlohmann::json>{};
    }
    return std::optional<nlohmann::json>{std::move(*doc)};
}

Result<nlohmann::json> run_installer(const Settings& settings, const http::Client& client, const fs::path& g,
                                     const std::string& coordinate, const fs::path& doc_path, const fs::path& java,
                                     const install::Progress& progress) {
    progress(command::stage::forge, 0, 1, true);
    // For example, coordinate 1.20.1-47.4.0 gives the file forge-1.20.1-47.4.0-installer.jar in
    // that folder.
    const auto url = settings.FORGE_MAVEN_ORIGIN + "/net/minecraftforge/forge/" + coordinate + "/forge-" + coordinate +
                     "-installer.jar";
    auto sha1 = TRY(install::get_text(client, url + ".sha1"));
    // The digest text is trimmed of surrounding whitespace; a file of only whitespace gives an
    // empty expected digest.
    const auto ws = " \t\r\n\v\f";
    const auto first = sha1.find_first_not_of(ws);
    const auto expected = first == std::string::npos ? std::string()
                                                     : sha1.substr(first, sha1.find_last_not_of(ws) - first + 1);
    auto installer = TRY(below(g / ".cache", "forge-" + coordinate + "-installer.jar"));
    TRY(install::fetch(client, url, installer, expected));

    const auto profiles = g / "launcher_profiles.json";
    std::error_code ec;
    // The installer gets an empty profiles file when none exists; an existing one is left
    // untouched.
    if (!fs::exists(profiles, ec)) TRY(install::write_atomic(profiles, R"({"profiles":{}})"));

    runtime::Spec spec;
    spec.program = java.string();
    spec.args = {"-jar", installer.string(), "--installClient", g.string()};
    spec.cwd = g / ".cache";
    auto out = TRY(runtime::run_captured(spec));
    // Success needs both an ok exit status and the version document on disk; otherwise the error
    // carries the last 15 output lines.
    if (!out.exit.ok() || !fs::exists(doc_path, ec)) return fail("Forge installer failed:\n" + last_lines(out.out, 15));
    progress(command::stage::forge, 1, 1, true);
    // The document is read back from disk, not taken from the installer's output.
    return read_json(doc_path);
}

}  // namespace

std::string last_lines(std::string_view output, std::size_t n) {
    const auto text = lossy_utf8(output);
    // Views point into text, which outlives them until joined is built.
    std::deque<std::string_view> lines;
    std::string_view rest = text;
    while (!rest.empty()) {
        const auto nl = rest.find('\n');
        auto line = rest.substr(0, nl);
        if (nl != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        // Keeps a window of at most n lines, dropping the oldest; for example, "a\r\nb\nc\n" with
        // n of 2 yields "b\nc", and n of 0 yields an empty string.
        if (lines.size() > n) lines.pop_front();
        if (nl == std::string_view::npos) break;
        rest.remove_prefix(nl + 1);
    }
    std::string joined;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) joined += '\n';
        joined += lines[i];
    }
    return joined;
}

Result<nlohmann::json> install_forge(const Settings& settings, const http::Client& client, const fs::path& g,
                                     const std::string& v, const std::string& f, const fs::path& java,
                                     const install::Progress& progress) {
    // For example, v 1.20.1 and f 47.4.0 give id 1.20.1-forge-47.4.0 under versions and coordinate
    // 1.20.1-47.4.0 for the download path.
    const auto id = v + "-forge-" + f;
    const auto coordinate = v + "-" + f;
    auto vdir = TRY(below(g / "versions", id));
    const auto doc_path = vdir / (id + ".json");
    const auto libraries = g / "libraries";

    // Reuses the loader document on disk when the installer-made libraries are present; otherwise
    // it downloads and runs the installer.
    auto ready = TRY(in_place(doc_path, libraries));
    nlohmann::json doc;
    if (ready) {
        doc = std::move(*ready);
    } else {
        auto made = TRY(run_installer(settings, client, g, coordinate, doc_path, java, progress));
        doc = std::move(made);
    }

    std::vector<install::Item> items;
    for (const auto* lib : libs(doc)) {
        const auto& art = artifact(*lib);
        // Every library with a url is queued, whether the document came from disk or from the
        // installer, and fetch_all gets the whole list at once.
        if (!has_url(art)) continue;
        auto target = TRY(below(libraries, s(art, "path")));
        auto sha1 = s(art, "sha1");
        // An empty sha1 becomes no digest rather than an empty one.
        items.push_back({s(art, "url"), target, sha1.empty() ? std::nullopt : std::optional<std::string>(sha1)});
    }
    TRY(install::fetch_all(client, std::move(items), command::stage::forge_libraries, progress));

    const auto jar = vdir / (id + ".jar");
    std::error_code ec;
    // A loader jar that is already present is kept as it is; otherwise it is copied from
    // versions/v/v.jar.
    if (!fs::exists(jar, ec)) TRY(install::copy_atomic(g / "versions" / v / (v + ".jar"), jar));
    return doc;
}

}  // namespace install
