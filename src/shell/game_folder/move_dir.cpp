#include "shell/game_folder/move_dir.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/runtime/fd.hpp"

namespace fs = std::filesystem;
using game_folder::Moved;

namespace {

std::unexpected<Error> sys_fail(int err = errno) {
    return fail(std::strerror(err));
}

using runtime::Fd;

// Copies the open regular file `in` to dst_dir/name with the mode and times of `st`.
Result<void> copy_file(int in, int dst_dir, const char* name, const struct stat& st) {
    Fd out(::openat(dst_dir, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (out.fd < 0) return sys_fail();
    std::vector<char> buf(1 << 18);
    while (true) {
        const ssize_t n = ::read(in, buf.data(), buf.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return sys_fail();
        if (n == 0) break;
        for (ssize_t off = 0; off < n;) {
            const ssize_t w = ::write(out.fd, buf.data() + off, static_cast<std::size_t>(n - off));
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) return sys_fail();
            off += w;
        }
    }
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (::fchmod(out.fd, st.st_mode & 07777) != 0) return sys_fail();
    ::futimens(out.fd, times);
    const int fd = out.fd;
    out.fd = -1;
    if (::close(fd) != 0) return sys_fail();  // late write errors (a full disk) show here
    return {};
}

// One copy: the real folder it started from, and the real folders being copied right now
// (the chain from there down), so that a link back into that chain is seen as the loop it is.
struct Walk {
    fs::path root;
    std::vector<std::pair<dev_t, ino_t>> open_folders;
};

Result<void> copy_tree(int src, int dst, const fs::path& from, const fs::path& to, Walk& walk);

// Copies what is open as `in` (a folder or a regular file, its status in `st`) to dst/name.
Result<void> copy_entry(int in, const struct stat& st, int dst, const char* name, const fs::path& from,
                        const fs::path& to, Walk& walk) {
    if (S_ISREG(st.st_mode)) return copy_file(in, dst, name, st);
    if (!S_ISDIR(st.st_mode)) return fail("special file, not copied: " + from.string());
    const std::pair key{st.st_dev, st.st_ino};
    if (std::ranges::find(walk.open_folders, key) != walk.open_folders.end())
        return fail("a link loops back into its own folder, not moved: " + from.string());
    if (::mkdirat(dst, name, 0700) != 0) return sys_fail();
    Fd d(::openat(dst, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (d.fd < 0) return sys_fail();
    walk.open_folders.push_back(key);
    auto result = copy_tree(in, d.fd, from, to, walk);
    walk.open_folders.pop_back();
    // Modes last, so a read-only folder can still be filled.
    if (result && ::fchmod(d.fd, st.st_mode & 07777) != 0) result = sys_fail();
    return result;
}

// A link is copied as what it points to, which must lie inside the copied folder: a link out of
// it (or one that dangles once the old folder is gone) would not survive the move.
Result<void> copy_link(int dst, const char* name, const fs::path& from, const fs::path& to, Walk& walk) {
    std::error_code ec;
    const auto real = fs::canonical(from, ec);
    if (ec == std::errc::too_many_symbolic_link_levels) return fail("a loop of links, not moved: " + from.string());
    if (ec) return fail(ec.message());
    const auto inside = real.lexically_relative(walk.root);
    if (inside.empty() || *inside.begin() == "..")
        return fail("a link leads outside the game folder, not moved: " + from.string() + " -> " + real.string());
    // Non-blocking, so a FIFO behind the link cannot hang the copy; it is refused below.
    Fd in(::open(real.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (in.fd < 0) return sys_fail();
    struct stat st {};
    if (::fstat(in.fd, &st) != 0) return sys_fail();
    return copy_entry(in.fd, st, dst, name, from, to, walk);
}

Result<void> copy_tree(int src, int dst, const fs::path& from, const fs::path& to, Walk& walk) {
    const int listing = ::dup(src);
    if (listing < 0) return sys_fail();
    DIR* dir = ::fdopendir(listing);
    if (!dir) {
        ::close(listing);
        return sys_fail();
    }
    Result<void> result;
    while (result) {
        errno = 0;
        const dirent* e = ::readdir(dir);
        if (!e) {
            if (errno != 0) result = sys_fail();
            break;
        }
        const char* name = e->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        const auto src_path = from / name, dst_path = to / name;
        struct stat st {};
        if (::fstatat(src, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            result = sys_fail();
        } else if (S_ISLNK(st.st_mode)) {
            result = copy_link(dst, name, src_path, dst_path, walk);
        } else if (S_ISDIR(st.st_mode) || S_ISREG(st.st_mode)) {
            // Non-blocking, so a file swapped for a FIFO after the type check cannot hang the copy.
            Fd in(::openat(src, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
            struct stat now {};
            if (in.fd < 0 || ::fstat(in.fd, &now) != 0) result = sys_fail();
            else if ((now.st_mode & S_IFMT) != (st.st_mode & S_IFMT))
                result = fail("changed while copying, not copied: " + src_path.string());
            else result = copy_entry(in.fd, now, dst, name, src_path, dst_path, walk);
        } else {
            result = fail("special file, not copied: " + src_path.string());
        }
    }
    ::closedir(dir);
    return result;
}

}  // namespace

Result<void> copy_dir(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::create_directories(to, ec);
    if (ec) return fail(ec.message());
    Walk walk;
    walk.root = fs::canonical(from, ec);
    if (ec) return fail(ec.message());
    Fd src(::open(walk.root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (src.fd < 0) return sys_fail();
    Fd dst(::open(to.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (dst.fd < 0) return sys_fail();
    struct stat st {};
    if (::fstat(src.fd, &st) != 0) return sys_fail();
    walk.open_folders.push_back({st.st_dev, st.st_ino});
    TRY(copy_tree(src.fd, dst.fd, from, to, walk));
    ::fchmod(dst.fd, st.st_mode & 07777);
    return {};
}

Result<Moved> move_dir(const fs::path& from, const fs::path& to) {
    if (::rename(from.c_str(), to.c_str()) == 0) return Moved::renamed;
    auto copied = copy_dir(from, to);
    if (!copied) {
        std::error_code ignored;
        fs::remove_all(to, ignored);
        return std::unexpected(copied.error());
    }
    return Moved::copied;
}
