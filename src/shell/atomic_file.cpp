/*
 * Writes the bytes to a new temporary file beside the target, sets mode 0644, flushes the file to
 * disk and renames it over the target. On any failure the temporary file is removed and the error
 * text is returned with the target's path.
 */
#include "shell/atomic_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

Result<void> write_file_atomic(const std::filesystem::path& target, std::string_view bytes) {
    // The temporary file sits beside the target so that the rename stays within one file system.
    std::string tmp = target.string() + ".XXXXXX";
    const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0) return fail(std::string(std::strerror(errno)) + ": " + target.string());
    auto abandon = [&](int err) {
        ::close(fd);
        ::unlink(tmp.c_str());
        return fail(std::string(std::strerror(err)) + ": " + target.string());
    };
    for (std::size_t off = 0; off < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + off, bytes.size() - off);
        // A partial write continues from off; an interrupted write is retried.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return abandon(errno);
        off += static_cast<std::size_t>(n);
    }
    if (::fchmod(fd, 0644) != 0 || ::fsync(fd) != 0) return abandon(errno);
    if (::close(fd) != 0 || ::rename(tmp.c_str(), target.c_str()) != 0) {
        // errno is saved here because unlink may change it.
        const int err = errno;
        ::unlink(tmp.c_str());
        return fail(std::string(std::strerror(err)) + ": " + target.string());
    }
    return {};
}
