// Putting a verified package in place of the running one.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/self_updater/updater.hpp"

namespace self_updater {
namespace {

std::string sys(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

}  // namespace

Result<void> install_appimage(const std::filesystem::path& package, std::string_view bytes) {
    std::error_code ec;
    // Moved or renamed while it ran: whatever now stands elsewhere is not ours to replace.
    if (!std::filesystem::exists(std::filesystem::symlink_status(package, ec)))
        return fail("the package " + package.string() +
                    " is no longer there (moved or renamed since the launcher started); the update was not installed");
    // A link to the package (a launcher in ~/bin, say) keeps pointing at the new one.
    const auto target = std::filesystem::canonical(package, ec);
    if (ec) return fail("cannot find the installed package " + package.string() + ": " + ec.message());
    std::string tmp = (target.parent_path() / ("." + target.filename().string() + ".update-XXXXXX")).string();
    const int fd = mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0) return fail(sys("cannot write the update beside " + target.string()));
    auto abandon = [&](const std::string& what) {
        auto err = fail(sys(what));
        ::close(fd);
        ::unlink(tmp.c_str());
        return err;
    };
    for (std::size_t off = 0; off < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + off, bytes.size() - off);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return abandon("cannot write the update");
        off += static_cast<std::size_t>(n);
    }
    if (::fchmod(fd, 0755) != 0) return abandon("cannot make the update executable");
    if (::fsync(fd) != 0) return abandon("cannot flush the update to disk");
    if (::close(fd) != 0) {
        auto err = fail(sys("cannot write the update"));
        ::unlink(tmp.c_str());
        return err;
    }
    if (::rename(tmp.c_str(), target.c_str()) != 0) {
        auto err = fail(sys("cannot replace " + target.string()));
        ::unlink(tmp.c_str());
        return err;
    }
    // The rename itself survives a crash only once the folder is flushed too.
    const int dir = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

}  // namespace self_updater
