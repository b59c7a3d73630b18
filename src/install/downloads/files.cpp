#include "install/downloads/files.hpp"

#include "install/downloads/file_io.hpp"
#include "platform/runtime/file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace install {
namespace {

std::string sys_text(int err) {
    return std::strerror(err);
}

}  // namespace

std::filesystem::path temp_beside(const std::filesystem::path& target) {
    auto t = target;
    t += ".part";
    return t;
}

Result<void> write_atomic(const std::filesystem::path& target, std::string_view bytes) {
    const auto temp = temp_beside(target);
    // Whatever lies at the temporary name (a left-over, a planted link) is removed first, and
    // the file is created anew: the bytes never land in a file reached through a link.
    if (::unlink(temp.c_str()) != 0 && errno != ENOENT) return fail(sys_text(errno) + ": " + temp.string());
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return fail(sys_text(errno) + ": " + temp.string());
    // Every failure from here closes the descriptor and removes the temporary file.
    auto abandon = [&](int err, const std::filesystem::path& shown) {
        if (fd >= 0) ::close(fd);
        ::unlink(temp.c_str());
        return fail(sys_text(err) + ": " + shown.string());
    };
    std::size_t off = 0;
    while (off < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + off, bytes.size() - off);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return abandon(errno, temp);
        off += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) return abandon(errno, temp);
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0) return abandon(errno, temp);
    if (::rename(temp.c_str(), target.c_str()) != 0) return abandon(errno, target);
    return {};
}

Result<void> copy_atomic(const std::filesystem::path& from, const std::filesystem::path& to) {
    auto bytes = runtime::read_file(from);
    if (!bytes) return io_fail(bytes.error());
    return write_atomic(to, *bytes);
}

}  // namespace install
