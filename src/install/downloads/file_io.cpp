/*
 * Turns errno values into Error texts through strerror, and tells whether a path exists by a stat
 * call, which follows symbolic links.
 */
#include "install/downloads/file_io.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace install {

Error io_error() {
    return Error{std::strerror(errno)};
}

std::unexpected<Error> io_fail(int err) {
    return std::unexpected(Error{std::strerror(err)});
}

bool path_exists(const std::filesystem::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace install
