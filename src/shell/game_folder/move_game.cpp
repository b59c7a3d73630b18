// The move_game command: puts the game root into a "Karrowmere" folder the player picks.
#include <unistd.h>

#include "shell/game_folder/commands.hpp"
#include "shell/game_folder/move_dir.hpp"
#include "install/downloads/files.hpp"
#include "shell/game_folder/game_root.hpp"
#include "platform/runtime/fifo_lock.hpp"
#include "platform/text/lossy_utf8.hpp"
#include "platform/text/utf8.hpp"

namespace fs = std::filesystem;
using game_folder::Moved;

namespace {

fs::path normal(const fs::path& p) {
    auto n = p.lexically_normal();
    if (n.has_relative_path() && n.filename().empty()) n = n.parent_path();  // trailing slash
    return n;
}

// Component by component, so "/a/bc" is not inside "/a/b"; equal paths count.
bool within(const fs::path& inner, const fs::path& outer) {
    auto i = inner.begin();
    for (auto o = outer.begin(); o != outer.end(); ++o, ++i)
        if (i == inner.end() || *i != *o) return false;
    return true;
}

bool overlap(const fs::path& a, const fs::path& b) {
    return within(a, b) || within(b, a);
}

// As written and with links resolved: a link must not let the root be copied into itself.
bool overlaps_root(const fs::path& target, const fs::path& root) {
    if (overlap(normal(target), normal(root))) return true;
    std::error_code e1, e2;
    const auto rt = fs::weakly_canonical(target, e1), rr = fs::weakly_canonical(root, e2);
    return !e1 && !e2 && overlap(rt, rr);
}

bool has_entries(const fs::path& dir) {
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    return !ec && it != fs::directory_iterator();
}

bool exists_no_follow(const fs::path& p) {
    std::error_code ec;
    return fs::symlink_status(p, ec).type() != fs::file_type::not_found && !ec;
}

}  // namespace

Result<std::optional<std::string>> move_game(app::Handle& app, Launcher& st) {
    const auto picked = app.pick_folder();
    if (!picked) return std::optional<std::string>();
    if (picked->empty() || !picked->is_absolute()) return fail("URL is not a valid path");
    const auto target = *picked / "Karrowmere";
    // location.txt holds text: a path that is not UTF-8 could not be found again.
    if (!utf8_valid(target.native())) return fail("the folder's path is not valid UTF-8");

    if (st.game_running.load()) return fail("close the game first");
    FifoGuard lock(st.op_lock);
    // A launch may have claimed the game in the instant before the lock was ours.
    if (st.game_running.load()) return fail("close the game first");

    auto old_root = TRY(game_root(app));
    if (overlaps_root(target, old_root)) return fail("pick a folder outside the current game folder");
    if (has_entries(target)) return fail(lossy_utf8(target.native()) + " isn't empty");

    std::error_code ec;
    fs::create_directories(target, ec);
    if (ec) return fail(ec.message());

    const auto old_game = old_root / "game", new_game = target / "game";
    std::optional<Moved> game;
    if (exists_no_follow(old_game)) {
        auto moved = TRY(move_dir(old_game, new_game));
        game = moved;
    }
    const auto old_jre = old_root / "jre17", new_jre = target / "jre17";
    const bool jre_renamed = ::rename(old_jre.c_str(), new_jre.c_str()) == 0;

    // Puts everything back where the old root expects it.
    auto undo = [&] {
        std::error_code ignored;
        if (game == Moved::renamed) fs::rename(new_game, old_game, ignored);
        if (game == Moved::copied) fs::remove_all(new_game, ignored);
        if (jre_renamed) fs::rename(new_jre, old_jre, ignored);
    };
    auto data = app.data_dir();
    if (!data) {
        undo();
        return std::unexpected(data.error());
    }
    fs::create_directories(*data, ec);
    auto written = install::write_atomic(*data / "location.txt", target.string());
    if (!written) {
        undo();
        return std::unexpected(written.error());
    }

    // Only now, with the new root recorded, is anything of the old one removed.
    std::error_code ignored;
    if (game == Moved::copied) fs::remove_all(old_game, ignored);
    if (!jre_renamed) fs::remove_all(old_jre, ignored);
    ::rmdir(old_root.c_str());  // only when empty; the data folder never is
    return std::optional<std::string>(lossy_utf8(new_game.native()));
}
