// The game directory's pack folders: `game_dir` makes them, `pack_counts` counts them.
#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "shell/game_folder/commands.hpp"
#include "shell/game_folder/game_root.hpp"
#include "platform/text/lossy_utf8.hpp"

namespace {

// pack_counts gives its three counts in this same order: mods, shaderpacks, resourcepacks.
constexpr const char* pack_folders[] = {"mods", "shaderpacks", "resourcepacks"};

// mkdir -p; the system's text on failure.
Result<void> make_dirs(const std::filesystem::path& p) {
    if (::mkdir(p.c_str(), 0777) == 0) return {};
    int err = errno;
    // A missing parent is made first, then this folder is tried again. For /a/b/c with only /a
    // present, the recursive call makes /a/b and the retry makes /a/b/c. The root, which is its
    // own parent, stops the recursion.
    if (err == ENOENT && p.has_parent_path() && p.parent_path() != p) {
        TRY(make_dirs(p.parent_path()));
        if (::mkdir(p.c_str(), 0777) == 0) return {};
        err = errno;
    }
    struct stat st {};
    // An existing entry is accepted only when it is a folder; a file of that name fails with the
    // system's text.
    if (err == EEXIST && ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
    return fail(std::strerror(err));
}

template <class Counts>
std::uint64_t count_entries(const std::filesystem::path& dir, Counts counts) {
    DIR* d = ::opendir(dir.c_str());
    // A missing or unreadable folder counts as zero, not as an error.
    if (!d) return 0;
    std::uint64_t n = 0;
    while (dirent* e = ::readdir(d)) {
        std::string_view raw = e->d_name;
        if (raw == "." || raw == "..") continue;
        if (counts(lossy_utf8(raw))) ++n;
    }
    ::closedir(d);
    return n;
}

}  // namespace

Result<std::string> game_dir(app::Handle& app) {
    auto root = TRY(game_root(app));
    auto game = root / "game";
    for (auto* name : pack_folders) {
        TRY(make_dirs(game / name));
    }
    return lossy_utf8(game.native());
}

Result<std::array<std::uint64_t, 3>> pack_counts(app::Handle& app) {
    auto root = TRY(game_root(app));
    auto game = root / "game";
    // Mods count only names ending in .jar; shader and resource packs skip hidden names, and
    // shader packs also skip .txt. Subfolders count like files when their names match.
    return std::array<std::uint64_t, 3>{
        count_entries(game / "mods", [](const std::string& n) { return n.ends_with(".jar"); }),
        count_entries(game / "shaderpacks",
                      [](const std::string& n) { return !n.starts_with('.') && !n.ends_with(".txt"); }),
        count_entries(game / "resourcepacks", [](const std::string& n) { return !n.starts_with('.'); }),
    };
}
