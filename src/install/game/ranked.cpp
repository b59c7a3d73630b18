// Every step either leaves a player's file where it was or puts it in the stash: moves never
// replace an existing entry, rewrites go through a temporary file, and the stash copy of a
// file is written before the file itself is changed.
#include "install/game/ranked.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "install/downloads/file_io.hpp"
#include "platform/runtime/file.hpp"
#include "platform/text/lossy_utf8.hpp"

namespace install {
namespace {

namespace fs = std::filesystem;

const char* kStash = ".ranked-off";

fs::path stash_of(const fs::path& game_dir) {
    return game_dir / "mods" / kStash;
}

bool is_text(std::string_view s) {
    return lossy_utf8(s) == s;
}

// The file as text; nullopt when it is missing, unreadable or not UTF-8.
std::optional<std::string> read_text(const fs::path& p) {
    auto data = runtime::read_file(p);
    if (!data || !is_text(*data)) return std::nullopt;
    return std::move(*data);
}

// Moves an entry; fails with EEXIST instead of replacing anything at `to`.
int move_noreplace(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // File systems without the flag: check first (a small window, but never a blind replace).
    struct stat st;
    if (::lstat(to.c_str(), &st) == 0) return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// Writes `content` to a new temporary file beside `target` (synced, with the target's
// permission bits when it exists) and moves it into place: replacing the target, or only
// when nothing is there yet.
Result<void> write_file(const fs::path& target, std::string_view content, bool replace) {
    static std::atomic<unsigned> counter{0};
    const fs::path tmp = target.parent_path() / ("." + target.filename().string() + ".kam-tmp-" +
                                                 std::to_string(::getpid()) + "-" + std::to_string(counter++));
    struct stat old;
    const mode_t mode = ::stat(target.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0666;
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) return install::io_fail(errno);
    auto abandon = [&](int err) {
        ::close(fd);
        ::unlink(tmp.c_str());
        return install::io_fail(err);
    };
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return abandon(errno);
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) return abandon(errno);
    if (::close(fd) != 0) {
        const int e = errno;
        ::unlink(tmp.c_str());
        return install::io_fail(e);
    }
    const int err = replace ? (::rename(tmp.c_str(), target.c_str()) == 0 ? 0 : errno) : move_noreplace(tmp, target);
    if (err != 0) {
        ::unlink(tmp.c_str());
        return install::io_fail(err);
    }
    return {};
}

// Lines split at line feeds; a carriage return before the feed belongs to the break.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        std::string_view line = end == std::string_view::npos ? text.substr(start) : text.substr(start, end - start);
        if (end != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return lines;
}

bool is_pack_line(std::string_view line) {
    return line.starts_with("resourcePacks:") || line.starts_with("incompatibleResourcePacks:");
}

bool is_mod_file(const std::string& name) {
    return name.size() >= 4 && name.ends_with(".jar");
}

// Names of the folder's entries (as bytes); entries that cannot be read are skipped.
Result<std::vector<std::string>> list(const fs::path& dir) {
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) return install::io_fail(ec.value());
    std::vector<std::string> names;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        names.push_back(it->path().filename().native());
    }
    return names;
}

std::set<std::string> managed_mods(const fs::path& game_dir) {
    std::set<std::string> names;
    auto data = runtime::read_file(game_dir / "mods" / ".kam-managed.json");
    if (!data) return names;
    const auto doc = nlohmann::json::parse(*data, nullptr, false);
    if (!doc.is_array()) return names;
    for (const auto& v : doc) {
        if (!v.is_string()) return {};
        names.insert(v.get<std::string>());
    }
    return names;
}

// A stash entry whose name is taken (a copy that could not come back earlier) keeps its
// place; the newcomer gets "name (2).jar", "name (3).jar", ...
Result<void> stash_mod(const fs::path& mods, const fs::path& stash, const std::string& name) {
    const fs::path from = mods / name;
    int err = move_noreplace(from, stash / name);
    const std::string stem = name.substr(0, name.size() - 4);
    for (int k = 2; err == EEXIST && k < 10000; ++k)
        err = move_noreplace(from, stash / (stem + " (" + std::to_string(k) + ").jar"));
    if (err != 0) return install::io_fail(err);
    return {};
}

}  // namespace

Result<void> restore_extras(const fs::path& game_dir) {
    const fs::path mods = game_dir / "mods";
    const fs::path stash = stash_of(game_dir);
    auto names = list(stash);
    if (!names) return {};
    for (const auto& name : *names) {
        if (!is_mod_file(lossy_utf8(name))) continue;
        const int err = move_noreplace(stash / name, mods / name);
        if (err == EEXIST) continue;  // "mods" has one of that name: this copy stays stashed
        if (err != 0) return install::io_fail(err);
    }

    const fs::path packs_file = stash / "packs.txt";
    if (auto packs = read_text(packs_file)) {
        const fs::path options_file = game_dir / "options.txt";
        auto current = runtime::read_file(options_file);
        if (!current && current.error() == ENOENT) current = std::string();
        // An options file that exists but cannot be read as text is left alone, and so are
        // the stashed pack lines: the next restore tries again.
        if (current && is_text(*current)) {
            std::string merged;
            for (auto line : lines_of(*current))
                if (!is_pack_line(line)) merged.append(line).append("\n");
            for (auto line : lines_of(*packs))
                if (!line.empty()) merged.append(line).append("\n");
            TRY(write_file(options_file, merged, true));
            if (::unlink(packs_file.c_str()) != 0) return install::io_fail(errno);
        }
    }

    const fs::path shader_copy = stash / "oculus.properties";
    auto original = runtime::read_file(shader_copy);
    if (!original && original.error() == ENOENT) return {};
    if (!original) return install::io_fail(original.error());
    const fs::path config = game_dir / "config";
    std::error_code ec;
    fs::create_directories(config, ec);
    if (ec) return install::io_fail(ec.value());
    TRY(write_file(config / "oculus.properties", *original, true));
    if (::unlink(shader_copy.c_str()) != 0) return install::io_fail(errno);
    return {};
}

Result<void> ranked_only(const fs::path& game_dir) {
    TRY(restore_extras(game_dir));
    const auto managed = managed_mods(game_dir);
    const fs::path mods = game_dir / "mods";
    const fs::path stash = stash_of(game_dir);
    std::error_code ec;
    fs::create_directories(stash, ec);
    if (ec) return install::io_fail(ec.value());

    auto names = TRY(list(mods));
    for (const auto& name : names) {
        const std::string text = lossy_utf8(name);
        if (!is_mod_file(text) || managed.contains(text)) continue;
        TRY(stash_mod(mods, stash, name));
    }

    if (auto options = read_text(game_dir / "options.txt")) {
        std::string packs, rest;
        bool first = true;
        for (auto line : lines_of(*options)) {
            if (is_pack_line(line)) {
                if (!first) packs += '\n';
                packs.append(line);
                first = false;
            } else {
                rest.append(line).append("\n");
            }
        }
        TRY(write_file(stash / "packs.txt", packs, false));
        TRY(write_file(game_dir / "options.txt", rest, true));
    }

    const fs::path shaders = game_dir / "config" / "oculus.properties";
    auto settings = read_text(shaders);
    if (!settings) return {};
    TRY(write_file(stash / "oculus.properties", *settings, false));
    std::string switched;
    std::string_view rest = *settings;
    constexpr std::string_view on = "enableShaders=true";
    for (auto at = rest.find(on); at != std::string_view::npos; at = rest.find(on)) {
        switched.append(rest.substr(0, at)).append("enableShaders=false");
        rest.remove_prefix(at + on.size());
    }
    switched.append(rest);
    return write_file(shaders, switched, true);
}

}  // namespace install
