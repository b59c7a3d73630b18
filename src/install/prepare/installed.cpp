// The quick readiness check: reads the two version documents and asks only whether the files
// the game needs to start exist. No digests, no writes, no errors: any doubt means not ready.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "install/downloads/paths.hpp"
#include "platform/runtime/fd.hpp"
#include "install/prepare/json.hpp"
#include "install/downloads/file_io.hpp"
#include "install/prepare/prepare.hpp"
#include "install/prepare/rules.hpp"

namespace install {

namespace {

namespace fs = std::filesystem;

std::optional<nlohmann::json> read_doc(const fs::path& path) {
    auto doc = read_json(path);
    if (!doc) return std::nullopt;
    return std::move(*doc);
}

// A folder held open, so that each check below it walks only the rest of its path; -1 when
// it cannot be opened (then nothing is present below it).
runtime::Fd open_folder(const fs::path& path) {
    return runtime::Fd(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

// `name` below `folder` (links followed), refused (so not ready) when it is no plain
// relative path.
bool present_below(const runtime::Fd& folder, std::string_view name) {
    if (folder.fd < 0 || !install::is_safe_relative(name)) return false;
    const std::string rel(name);
    struct stat st {};
    return ::fstatat(folder.fd, rel.c_str(), &st, 0) == 0;
}

bool libraries_present(const runtime::Fd& folder, const nlohmann::json& doc) {
    for (const nlohmann::json* library : libs(doc)) {
        if (!library->is_object()) continue;
        auto downloads = library->find("downloads");
        if (downloads == library->end() || !downloads->is_object()) continue;
        auto artifact = downloads->find("artifact");
        if (artifact == downloads->end() || !artifact->is_object()) continue;
        if (!present_below(folder, s(*artifact, "path"))) return false;
    }
    return true;
}

}  // namespace

std::optional<std::pair<nlohmann::json, nlohmann::json>> installed(const fs::path& game_dir,
                                                                   const std::string& base_version,
                                                                   const std::string& loader_version,
                                                                   const nlohmann::json& mods) {
    const std::string loader_id = base_version + "-forge-" + loader_version;
    if (!install::safe_relative(base_version) || !install::safe_relative(loader_id)) return std::nullopt;
    const fs::path versions = game_dir / "versions";

    auto base = read_doc(versions / base_version / (base_version + ".json"));
    if (!base) return std::nullopt;
    auto loader = read_doc(versions / loader_id / (loader_id + ".json"));
    if (!loader) return std::nullopt;

    const runtime::Fd libraries = open_folder(game_dir / "libraries");
    if (!libraries_present(libraries, *base) || !libraries_present(libraries, *loader)) return std::nullopt;

    if (mods.is_array() && !mods.empty()) {
        const runtime::Fd mods_dir = open_folder(game_dir / "mods");
        for (const auto& mod : mods)
            if (!present_below(mods_dir, s(mod, "file"))) return std::nullopt;
    }

    if (!install::path_exists(versions / loader_id / (loader_id + ".jar"))) return std::nullopt;
    return std::pair{std::move(*base), std::move(*loader)};
}

}  // namespace install
