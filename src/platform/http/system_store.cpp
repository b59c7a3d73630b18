// The system certificate store, looked for where the distributions keep it.
#include "platform/http/system_store.hpp"

#include <unistd.h>

#include <array>
#include <system_error>

namespace http {

std::span<const char* const> system_store_places() {
    static constexpr std::array<const char*, 6> places = {
        "/etc/ssl/certs/ca-certificates.crt",                 // Debian, Ubuntu, Arch, Gentoo
        "/etc/pki/tls/certs/ca-bundle.crt",                   // Fedora, RHEL
        "/etc/ssl/ca-bundle.pem",                             // openSUSE
        "/etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem",  // CentOS, RHEL 7 and later
        "/etc/pki/tls/cacert.pem",                            // OpenELEC
        "/etc/ssl/cert.pem",                                  // Alpine, Void
    };
    return places;
}

std::string find_system_store(std::span<const char* const> places, const std::filesystem::path& root) {
    for (const char* place : places) {
        const auto path = root / std::filesystem::path(place).relative_path();
        std::error_code ec;
        if (std::filesystem::is_regular_file(path, ec) && ::access(path.c_str(), R_OK) == 0) return path.string();
    }
    return "";
}

}  // namespace http
