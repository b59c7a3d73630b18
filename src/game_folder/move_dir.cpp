/*
 * Moves a folder tree by rename, falling back to a copy. The copy walks the tree through open
 * folder descriptors: each entry is looked up with fstatat, opened with openat and created with
 * mkdirat or symlinkat, relative to the folder already open. copy_dir opens the two roots;
 * copy_tree recurses one level per folder and hands files and links to copy_file and copy_link.
 * The first failure ends the walk and travels back up as the result.
 */
#include "game_folder/move_dir.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// errno is read when called, so it must come straight after the failing call.
std::unexpected<Error> sys_fail(const fs::path& where, int err = errno) {
    return fail(std::string(std::strerror(err)) + ": " + where.string());
}

// Closes the descriptor it holds unless fd was set to -1, which is how copy_file takes over the
// close.
struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

Result<void> copy_file(int src_dir, int dst_dir, const char* name, const struct stat& st,
                       const fs::path& from, const fs::path& to) {
    // Non-blocking, so a file swapped for a FIFO after the type check cannot hang the copy.
    Fd in(::openat(src_dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    // O_NOFOLLOW makes the open fail when the name has become a link since it was listed.
    if (in.fd < 0) return sys_fail(from);
    struct stat now{};
    if (::fstat(in.fd, &now) != 0) return sys_fail(from);
    // The type is checked again on the opened descriptor, since the listing's stat may be stale.
    if (!S_ISREG(now.st_mode)) return fail("not a regular file, not copied: " + from.string());
    // O_EXCL fails on an existing name instead of overwriting it; the file stays 0600 until the
    // fchmod below.
    Fd out(::openat(dst_dir, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (out.fd < 0) return sys_fail(to);
    std::vector<char> buf(1 << 18);
    while (true) {
        const ssize_t n = ::read(in.fd, buf.data(), buf.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return sys_fail(from);
        if (n == 0) break;
        // write may take only part of the buffer, so the inner loop continues from `off` until all
        // n bytes are written.
        for (ssize_t off = 0; off < n;) {
            const ssize_t w = ::write(out.fd, buf.data() + off, static_cast<std::size_t>(n - off));
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) return sys_fail(to);
            off += w;
        }
    }
    // Mode and times come from the listing's stat `st`; a failed futimens is ignored while a
    // failed fchmod ends the copy.
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (::fchmod(out.fd, st.st_mode & 07777) != 0) return sys_fail(to);
    ::futimens(out.fd, times);
    // Taken from Fd first, so the destructor does not close it again and the close's own error can
    // be returned.
    const int fd = out.fd;
    out.fd = -1;
    if (::close(fd) != 0) return sys_fail(to);  // late write errors (a full disk) show here
    return {};
}

// The link itself, with the same target text: following it could leave the tree or loop.
Result<void> copy_link(int src_dir, int dst_dir, const char* name, const struct stat& st,
                       const fs::path& from, const fs::path& to) {
    // One byte more than the expected length, so a link that grew is seen: with st_size 10 the
    // buffer is 11, and n == 11 means the target is now longer. st_size 0 falls back to 255.
    std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    const ssize_t n = ::readlinkat(src_dir, name, target.data(), target.size());
    if (n < 0) return sys_fail(from);
    if (static_cast<std::size_t>(n) >= target.size()) return fail("link changed while copying: " + from.string());
    target.resize(static_cast<std::size_t>(n));
    if (::symlinkat(target.c_str(), dst_dir, name) != 0) return sys_fail(to);
    return {};
}

Result<void> copy_tree(int src, int dst, const fs::path& from, const fs::path& to) {
    // A duplicate, because closedir closes the descriptor it was given while `src` stays owned by
    // the caller.
    const int listing = ::dup(src);
    if (listing < 0) return sys_fail(from);
    DIR* dir = ::fdopendir(listing);
    if (!dir) {
        ::close(listing);
        return sys_fail(from);
    }
    Result<void> result;
    // Ends as soon as any entry sets a failure.
    while (result) {
        // Cleared so that a null readdir can be told apart: end of listing with errno 0, or an
        // error.
        errno = 0;
        const dirent* e = ::readdir(dir);
        if (!e) {
            if (errno != 0) result = sys_fail(from);
            break;
        }
        const char* name = e->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        const auto src_path = from / name, dst_path = to / name;
        struct stat st{};
        if (::fstatat(src, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            result = sys_fail(src_path);
        } else if (S_ISDIR(st.st_mode)) {
            // Created 0700 so the copy can write into it; an existing name fails.
            if (::mkdirat(dst, name, 0700) != 0) {
                result = sys_fail(dst_path);
                // With result failed, continue ends the loop.
                continue;
            }
            Fd s(::openat(src, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            Fd d(::openat(dst, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (s.fd < 0) result = sys_fail(src_path);
            else if (d.fd < 0) result = sys_fail(dst_path);
            else result = copy_tree(s.fd, d.fd, src_path, dst_path);
            // Modes last, so a read-only folder can still be filled.
            if (result && ::fchmod(d.fd, st.st_mode & 07777) != 0) result = sys_fail(dst_path);
        } else if (S_ISLNK(st.st_mode)) {
            result = copy_link(src, dst, name, st, src_path, dst_path);
        } else if (S_ISREG(st.st_mode)) {
            result = copy_file(src, dst, name, st, src_path, dst_path);
        } else {
            // FIFOs, sockets and devices end the copy with this failure.
            result = fail("special file, not copied: " + src_path.string());
        }
    }
    ::closedir(dir);
    return result;
}

}  // namespace

Result<void> copy_dir(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    // Also succeeds when `to` and its parents already exist.
    fs::create_directories(to, ec);
    if (ec) return fail(ec.message() + ": " + to.string());
    Fd src(::open(from.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (src.fd < 0) return sys_fail(from);
    Fd dst(::open(to.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (dst.fd < 0) return sys_fail(to);
    auto r = copy_tree(src.fd, dst.fd, from, to);
    if (!r) return r;
    struct stat st{};
    // The root's mode is applied last, like every other folder's; failure to read or set it is
    // ignored.
    if (::fstat(src.fd, &st) == 0) ::fchmod(dst.fd, st.st_mode & 07777);
    return {};
}

Result<Moved> move_dir(const fs::path& from, const fs::path& to) {
    // Any rename failure, across file systems or otherwise, falls through to the copy.
    if (::rename(from.c_str(), to.c_str()) == 0) return Moved::renamed;
    auto copied = copy_dir(from, to);
    if (!copied) {
        std::error_code ignored;
        // Removes `to`, including what the partial copy created, before returning the copy's
        // error.
        fs::remove_all(to, ignored);
        return std::unexpected(copied.error());
    }
    return Moved::copied;
}
