/*
 * Reads a whole file through a descriptor opened with O_CLOEXEC, which Fd closes on every return
 * path. It returns the content, or the errno of the open or read that failed.
 */
#include "platform/runtime/file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/runtime/fd.hpp"

namespace runtime {

std::expected<std::string, int> read_file(const std::filesystem::path& path) {
    const Fd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.fd < 0) return std::unexpected(errno);
    std::string out;
    struct stat st {};
    // The size from fstat only reserves space; reading still runs until read returns 0, so a file
    // that grows is read whole.
    if (::fstat(file.fd, &st) == 0 && st.st_size > 0) out.reserve(static_cast<std::size_t>(st.st_size));
    char buf[1 << 16];
    for (;;) {
        const ssize_t n = ::read(file.fd, buf, sizeof buf);
        if (n == 0) return out;
        if (n < 0) {
            // A read interrupted by a signal is retried instead of failing.
            if (errno == EINTR) continue;
            return std::unexpected(errno);
        }
        out.append(buf, static_cast<std::size_t>(n));
    }
}

}  // namespace runtime
