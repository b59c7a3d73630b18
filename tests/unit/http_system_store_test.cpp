// The system certificate store is found where each distribution keeps it, the first of the
// usual places that holds a file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/http/system_store.hpp"

namespace fs = std::filesystem;

TEST(SystemStore, FirstUsualPlaceThatHoldsAFile) {
    // One root per process, emptied and rebuilt for each case and removed at the end.
    const fs::path base = fs::temp_directory_path() / ("kam-store-" + std::to_string(::getpid()));
    struct Case {
        const char* name;
        std::vector<std::string> files, folders;  // made below the root
        std::string want;                         // "" when none
    };
    const std::vector<Case> cases = {
        {"Debian", {"etc/ssl/certs/ca-certificates.crt"}, {}, "etc/ssl/certs/ca-certificates.crt"},
        {"Fedora", {"etc/pki/tls/certs/ca-bundle.crt"}, {}, "etc/pki/tls/certs/ca-bundle.crt"},
        {"openSUSE", {"etc/ssl/ca-bundle.pem"}, {}, "etc/ssl/ca-bundle.pem"},
        {"Alpine", {"etc/ssl/cert.pem"}, {}, "etc/ssl/cert.pem"},
        {"Debian's before Fedora's",
         {"etc/pki/tls/certs/ca-bundle.crt", "etc/ssl/certs/ca-certificates.crt"},
         {},
         "etc/ssl/certs/ca-certificates.crt"},
        {"a folder where Debian's would be",
         {"etc/ssl/ca-bundle.pem"},
         {"etc/ssl/certs/ca-certificates.crt"},
         "etc/ssl/ca-bundle.pem"},
        {"none", {}, {"etc/ssl/certs"}, ""},
    };
    for (const auto& c : cases) {
        // Each case starts from an empty root, so files left by the case before cannot answer for
        // it.
        fs::remove_all(base);
        fs::create_directories(base);
        for (const auto& f : c.files) {
            fs::create_directories((base / f).parent_path());
            // Any regular file will do; the folder-only cases show that a directory at a usual
            // place is passed over.
            std::ofstream(base / f) << "-----BEGIN CERTIFICATE-----\n";
        }
        for (const auto& d : c.folders) fs::create_directories(base / d);
        // Looks up each usual place below base, in the order the list gives, and returns the full
        // path of the first one that is a regular file, or "" when none is.
        const auto got = http::find_system_store(http::system_store_places(), base);
        // want is relative to the root, so it is joined with base before comparing; "none" expects
        // the empty string.
        EXPECT_EQ(got, c.want.empty() ? "" : (base / c.want).string()) << c.name;
    }
    fs::remove_all(base);
    // This machine's own store is found where it is.
    EXPECT_EQ(http::find_system_store(), "/etc/ssl/certs/ca-certificates.crt");
}
