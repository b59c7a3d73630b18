// The Java 17 runtime in the game root's "jre17".
#include <system_error>

#include "install/downloads/fetch.hpp"
#include "shell/command/bridge_names.hpp"
#include "install/downloads/paths.hpp"
#include "install/prepare/json.hpp"
#include "install/downloads/get.hpp"
#include "install/prepare/prepare.hpp"
#include "install/downloads/zip.hpp"
#include "platform/runtime/process.hpp"

namespace install {
namespace fs = std::filesystem;
namespace {

// The archive lies directly in the game root, so its name must be a plain file name that
// cannot stand for anything else kept there.
Result<fs::path> archive_name(const std::string& name) {
    // safe_relative must accept the name and the result must have no parent part, so a name like
    // "x/y.tar.gz" is refused, as are the four reserved names listed below.
    auto rel = install::safe_relative(name);
    if (!rel || rel->has_parent_path() || name == "jre17" || name == "jre17.tmp" || name == "game" ||
        name == "location.txt")
        return fail("refusing Java package name " + name);
    return *rel;
}

// A name ending in ".zip" is unpacked in process; any other name is handed to tar with -xzf (a
// gzip-compressed tarball), extracting into `dest`.
Result<void> unpack(const fs::path& archive, const std::string& name, const fs::path& dest) {
    if (name.ends_with(".zip")) return install::unzip_all(archive, dest);
    runtime::Spec spec;
    spec.program = "tar";
    spec.args = {"-xzf", archive.string(), "-C", dest.string()};
    auto child = TRY(runtime::spawn_process(spec));
    auto exit = TRY(runtime::wait(child));
    // tar's exit status is the only check made on the extraction; a non-success status fails the
    // step with a fixed message.
    if (!exit.ok()) return fail("failed to extract Java");
    return {};
}

}  // namespace

// Looks for bin/java one level down in `folder`. Plain files are skipped, and the first subfolder
// the iteration reaches decides the result: its bin/java if that exists, otherwise nothing. An
// unreadable folder also gives nothing.
std::optional<fs::path> find_java(const fs::path& folder) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code tec;
        if (!it->is_directory(tec)) continue;  // follows links
        auto java = it->path() / "bin" / "java";
        std::error_code eec;
        if (!fs::exists(java, eec)) return std::nullopt;
        return java;
    }
    return std::nullopt;
}

Result<fs::path> install_java(const Settings& settings, const http::Client& client, const fs::path& root,
                              const install::Progress& progress) {
    // An existing runtime ends the step at once, without asking the download service or sending
    // progress.
    if (auto java = find_java(root / "jre17")) return *java;
    progress(command::stage::java, 0, 1, true);
    auto reply = TRY(install::get_json(client, settings.ADOPTIUM_ORIGIN +
                                                   "/v3/assets/latest/17/hotspot?architecture=x64"
                                                   "&image_type=jre&os=linux&vendor=eclipse"));
    // Each lookup below falls back to this static null, so a reply of any other shape leaves name,
    // link and checksum empty rather than throwing.
    static const nlohmann::json none;
    const auto& first = reply.is_array() && !reply.empty() ? reply[0] : none;
    const auto& binary = first.is_object() && first.contains("binary") ? first["binary"] : none;
    const auto& package = binary.is_object() && binary.contains("package") ? binary["package"] : none;
    const auto name = s(package, "name");
    auto rel = TRY(archive_name(name));
    const auto archive = root / rel;
    // The archive is written into the game root under its checked name, and the package's checksum
    // is passed along with the link.
    TRY(install::fetch(client, s(package, "link"), archive, s(package, "checksum")));

    // Extraction goes into jre17.tmp, and only a finished result is renamed to jre17, so the check
    // at the top never meets a half-extracted runtime.
    const auto tmp = root / "jre17.tmp";
    const auto dest = root / "jre17";
    std::error_code ec;
    // Clearing first drops whatever an interrupted earlier attempt left in the temporary folder.
    fs::remove_all(tmp, ec);
    fs::create_directories(tmp, ec);
    if (ec) return fail(ec.message());
    TRY(unpack(archive, name, tmp));
    fs::remove_all(dest, ec);
    fs::rename(tmp, dest, ec);
    if (ec) return fail(ec.message());
    // The archive is deleted once it has been extracted; an error from this removal is not
    // reported.
    fs::remove(archive, ec);
    progress(command::stage::java, 1, 1, true);
    if (auto java = find_java(dest)) return *java;
    return fail("Java not found after extract");
}

}  // namespace install
