/*
 * Replaces a file whole through a ".part" temporary beside it: the bytes are written in full,
 * flushed with fsync, then renamed onto the target. copy_atomic reads a source file and writes it
 * the same way.
 */
#include "install/files.hpp"

#include "install/file_io.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace install {
namespace {

std::string sys_text(int err) { return std::strerror(err); }

}  // namespace

std::filesystem::path temp_beside(const std::filesystem::path& target) {
    auto t = target;
    t += ".part";
    return t;
}

Result<void> write_atomic(const std::filesystem::path& target, std::string_view bytes) {
    const auto temp = temp_beside(target);
    // O_TRUNC reuses a temporary left by an earlier run, and O_NOFOLLOW makes the open fail if
    // that name is a symbolic link.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return fail(sys_text(errno) + ": " + temp.string());
    std::size_t off = 0;
    while (off < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + off, bytes.size() - off);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // errno is saved first because close may overwrite it.
            const int e = errno;
            ::close(fd);
            return fail(sys_text(e) + ": " + temp.string());
        }
        off += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) return fail(sys_text(errno) + ": " + temp.string());
    std::error_code ec;
    // The temporary lies in the target's folder, so the rename stays on one filesystem and
    // replaces the target in one step.
    std::filesystem::rename(temp, target, ec);
    if (ec) return fail(ec.message() + ": " + target.string());
    return {};
}

Result<void> copy_atomic(const std::filesystem::path& from, const std::filesystem::path& to) {
    auto bytes = read_file(from);
    if (!bytes) return std::unexpected(bytes.error());
    return write_atomic(to, *bytes);
}

}  // namespace install
