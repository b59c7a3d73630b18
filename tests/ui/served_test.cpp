// The built page as the app scheme serves it: byte for byte the files Vite wrote.
#include <openssl/evp.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "harness.hpp"

namespace {

std::string sha256_hex(const std::string& bytes) {
    unsigned char d[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(bytes.data(), bytes.size(), d, &n, EVP_sha256(), nullptr);
    std::string out;
    char buf[3];
    for (unsigned i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, "%02x", d[i]);
        out += buf;
    }
    return out;
}

bool no_grant(std::string_view, std::string_view, bool) {
    return false;
}

TEST(Served, EveryBuiltFileComesBackByteForByte) {
    ui::start_layer(no_grant);
    // Fetching files needs a page without the policy (it admits only the bridge).
    ui::page("/probe.html", "<!doctype html><html><body>probe</body></html>", false);
    ui::open_window("main", "probe.html");
    auto& files = ui::world().files;

    int checked = 0;
    for (auto& e : std::filesystem::recursive_directory_iterator(KAM_WEB_DIST)) {
        if (!e.is_regular_file()) continue;
        std::string rel = "/" + std::filesystem::relative(e.path(), KAM_WEB_DIST).generic_string();
        std::ifstream in(e.path(), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        auto served = context::serve(rel);
        ASSERT_TRUE(served) << rel;
        files[rel] = context::Served{served->bytes, served->content_type, false};
        auto got = ui::js("main",
                          "const r = await fetch(" + nlohmann::json(rel).dump() +
                              ");"
                              "const d = await crypto.subtle.digest('SHA-256', await r.arrayBuffer());"
                              "return [...new Uint8Array(d)].map(b => b.toString(16).padStart(2, '0')).join('');");
        ASSERT_TRUE(got) << rel << ": " << got.error().message;
        EXPECT_EQ(*got, sha256_hex(ss.str())) << rel;
        ++checked;
    }
    EXPECT_GT(checked, 0);
    // A path that differs only in case is not a file of the page.
    EXPECT_FALSE(context::embedded("/INDEX.HTML").has_value());
}

}  // namespace
