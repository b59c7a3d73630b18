/*
 * Checks the context module's embedded web files against the built folder on disk: every file
 * there must be in the embedded table with the same bytes, and lookup, fallback serving and
 * content types are driven through context::embedded, context::serve and context::content_type.
 * The bundle's SHA-256 digest is computed here with OpenSSL and must equal context::script_hash,
 * which ends the exact content security policy text. Further tests pin the command grant, the
 * window icon's pixel layout and the window's background against the palette stylesheet. The
 * helpers only read files, hash bytes and find the bundle; the tests share no state.
 */
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "context/context.hpp"

namespace fs = std::filesystem;

namespace {

// The built web folder that every embedded-file test treats as the expected contents, so the table
// and this folder must come from the same build.
const fs::path dist = KAM_WEB_DIST;

// Binary mode keeps the bytes as stored, so they can be compared with the embedded copy; a file
// that cannot be opened gives an empty string rather than an error.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Builds a policy hash source: the 32-byte digest Base64-encodes to 44 characters, so the result
// is 8 prefix characters, 44, and a closing quote, 53 in all, which is the size checked below; 64
// bytes leave room for EVP_EncodeBlock's terminating NUL.
std::string sha256_source(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &len, EVP_sha256(), nullptr);
    unsigned char b64[64];
    int n = EVP_EncodeBlock(b64, digest, static_cast<int>(len));
    return "'sha256-" + std::string(reinterpret_cast<char*>(b64), static_cast<size_t>(n)) + "'";
}

// Returns the first .js file under assets as a site path, or an empty string when there is none;
// iteration order is unspecified, so with several scripts which one is returned is not fixed.
std::string bundle_path() {
    for (const auto& e : fs::directory_iterator(dist / "assets"))
        if (e.path().extension() == ".js") return "/assets/" + e.path().filename().string();
    return {};
}

// Each regular file becomes a rooted path with forward slashes (dist/fonts/fonts.css gives
// /fonts/fonts.css) and must be embedded byte for byte; comparing the sets afterwards also rules
// out embedded paths with no built file.
TEST(EmbeddedFiles, EveryBuiltFileIsInTheTableWithItsBytes) {
    std::set<std::string> built;
    for (const auto& e : fs::recursive_directory_iterator(dist)) {
        if (!e.is_regular_file()) continue;
        std::string path = "/" + fs::relative(e.path(), dist).generic_string();
        built.insert(path);
        auto bytes = context::embedded(path);
        ASSERT_TRUE(bytes) << path;
        EXPECT_TRUE(*bytes == read_file(e.path())) << path;
    }
    auto paths = context::embedded_paths();
    EXPECT_EQ(std::set<std::string>(paths.begin(), paths.end()), built);
    EXPECT_TRUE(built.contains("/index.html"));
    EXPECT_TRUE(built.contains("/fonts/fonts.css"));
}

TEST(EmbeddedFiles, ScriptHashIsTheBundleDigest) {
    std::string bundle = bundle_path();
    ASSERT_FALSE(bundle.empty());
    auto bytes = context::embedded(bundle);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(context::script_hash(), sha256_source(*bytes));
    // 53 is the length worked out in sha256_source: a hash of another length or encoding fails
    // here even if the strings are otherwise alike.
    EXPECT_EQ(context::script_hash().size(), 53u);
    // The page loads it as a module script and has nothing inline for the policy to refuse.
    std::string index = *context::embedded("/index.html");
    EXPECT_NE(index.find("<script type=\"module\" crossorigin src=\"" + bundle + "\"></script>"), std::string::npos);
    // No inline script in the page means the policy needs only the bundle's hash.
    EXPECT_TRUE(context::document_script_hashes("/index.html").empty());
}

// The start page fetches each family's Latin face with the page itself, so the first layout
// draws in the right faces: each preload names an embedded face of fonts.css, and no family
// is left out.
TEST(EmbeddedFiles, StartPagePreloadsEachFamilysLatinFace) {
    const std::string index = *context::embedded("/index.html");
    const std::string fonts = *context::embedded("/fonts/fonts.css");
    std::set<std::string> preloaded;
    // Captures the file name after /fonts/ in each woff2 preload; the attributes must appear in
    // exactly this order and spacing to match.
    const std::regex preload(
        R"re(<link rel="preload" href="/fonts/([^"]+)" as="font" type="font/woff2" crossorigin>)re");
    for (std::sregex_iterator it(index.begin(), index.end(), preload), end; it != end; ++it)
        preloaded.insert((*it)[1].str());
    // Matches each face from its font-family to the first url in the same block ([^}]* cannot
    // cross a closing brace), capturing the family and the file name relative to fonts.css.
    const std::regex face(R"re(font-family: '([^']+)';[^}]*src: url\(\./([^)]+)\))re");
    std::set<std::string> families, latin_families, faces;
    for (std::sregex_iterator it(fonts.begin(), fonts.end(), face), end; it != end; ++it) {
        const std::string family = (*it)[1].str(), file = (*it)[2].str();
        families.insert(family);
        faces.insert(file);
        // A family counts only when one of its faces has -latin- in the file name and is
        // preloaded, so the equality below means every family has such a preload.
        if (file.find("-latin-") != std::string::npos && preloaded.contains(file)) latin_families.insert(family);
    }
    ASSERT_FALSE(families.empty());
    EXPECT_EQ(latin_families, families);
    // In the other direction, every preloaded file must be a face declared in fonts.css and must
    // be embedded.
    for (const auto& file : preloaded) {
        EXPECT_TRUE(faces.contains(file)) << file;
        EXPECT_TRUE(context::embedded("/fonts/" + file)) << file;
    }
    // The faces come ahead of the bundle, which lays out the first screen.
    EXPECT_LT(index.find("rel=\"preload\""), index.find("<script"));
}

// embedded() does no normalisation: changed case, a missing leading slash, a trailing slash, a
// shorter extension, the empty path and a path through .. all miss.
TEST(EmbeddedFiles, LookupIsExact) {
    for (const char* path : {"/INDEX.html", "/Index.html", "/fonts/FONTS.css", "index.html", "/index.html/",
                             "/index.htm", "", "/assets/../index.html"})
        EXPECT_FALSE(context::embedded(path)) << path;
    std::string bundle = bundle_path();
    std::string upper = bundle;
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_FALSE(context::embedded(upper));
}

// The rows fix serve's order: the exact file, then the path plus .html, then a folder's
// index.html, then the page itself for anything else; a case-changed folder falls through to the
// page because lookup is exact.
TEST(EmbeddedFiles, ServeFallsBackInOrder) {
    std::string index = read_file(dist / "index.html");
    std::string fonts = read_file(dist / "fonts/fonts.css");
    struct Case {
        const char* path;
        std::string bytes;
        const char* type;
        bool html;
    } cases[] = {
        {"/fonts/fonts.css", fonts, "text/css", false},
        {"/index", index, "text/html", true},             // + ".html"
        {"/", index, "text/html", true},                  // the folder's index.html
        {"/no/such/file.png", index, "text/html", true},  // the page itself
        {"/FONTS/fonts.css", index, "text/html", true},   // case matters: not found
        {"/index.html", index, "text/html", true},
    };
    for (const auto& c : cases) {
        auto served = context::serve(c.path);
        ASSERT_TRUE(served) << c.path;
        EXPECT_TRUE(served->bytes == c.bytes) << c.path;
        EXPECT_EQ(served->content_type, c.type) << c.path;
        EXPECT_EQ(served->html, c.html) << c.path;
    }
}

// The paths need not exist, so the type comes from the name alone; unknown or absent extensions
// give application/octet-stream, and /assets.v2/LICENSE shows a dot in a folder name is not taken
// as the extension.
TEST(EmbeddedFiles, ContentTypesFollowTheExtension) {
    struct {
        const char* path;
        const char* type;
    } cases[] = {
        {"/index.html", "text/html"},
        {"/assets/index-x.js", "text/javascript"},
        {"/assets/index-x.css", "text/css"},
        {"/assets/pixelarticons/map.svg", "image/svg+xml"},
        {"/fonts/a.woff2", "font/woff2"},
        {"/assets/title.png", "image/png"},
        {"/assets/icon.webp", "image/webp"},
        {"/sounds/match-found.wav", "audio/wav"},
        {"/assets/pixelarticons/LICENSE", "application/octet-stream"},
        {"/assets.v2/LICENSE", "application/octet-stream"},
    };
    for (const auto& c : cases) EXPECT_EQ(context::content_type(c.path), c.type) << c.path;
    auto svg = context::serve("/assets/pixelarticons/map.svg");
    ASSERT_TRUE(svg);
    EXPECT_EQ(svg->content_type, "image/svg+xml");
}

// script-src ends with the computed bundle hash, so a rebuilt bundle changes the policy with it;
// the origin argument is placed after ipc: in connect-src.
TEST(Policy, TextIsExact) {
    EXPECT_EQ(context::content_security_policy("ipc://localhost"),
              "default-src 'self'; img-src 'self' https: data:; style-src 'self' 'unsafe-inline'; "
              "font-src 'self'; connect-src ipc: ipc://localhost; script-src 'self' " +
                  std::string(context::script_hash()));
}

// A command is permitted only when all three hold: the id matches exactly (case, a trailing space
// or a missing plugin: prefix refuses), the label is exactly main, and local is true.
TEST(Permissions, GrantRows) {
    struct {
        const char* id;
        const char* label;
        bool local;
        bool allowed;
    } cases[] = {
        {"plugin:event|listen", "main", true, true},
        {"plugin:event|unlisten", "main", true, true},
        {"plugin:window|hide", "main", true, true},
        {"plugin:window|show", "main", true, true},
        {"plugin:window|set_focus", "main", true, true},
        {"plugin:window|close", "main", true, true},
        {"plugin:window|request_user_attention", "main", true, true},
        {"plugin:window|title", "main", true, true},
        {"plugin:menu|set_as_help_menu_for_nsapp", "main", true, true},
        {"plugin:resources|close", "main", true, true},
        // outside the grant
        {"plugin:window|set_title", "main", true, false},
        {"plugin:window|set_size", "main", true, false},
        {"plugin:window|destroy", "main", true, false},
        {"plugin:dialog|open", "main", true, false},
        {"plugin:dialog|message", "main", true, false},
        {"plugin:updater|check", "main", true, false},
        {"plugin:updater|download_and_install", "main", true, false},
        {"plugin:Window|hide", "main", true, false},
        {"plugin:window|hide ", "main", true, false},
        {"window|hide", "main", true, false},
        {"hide", "main", true, false},
        {"", "main", true, false},
        // only the main window, only the app's own pages
        {"plugin:window|hide", "msa", true, false},
        {"plugin:window|hide", "Main", true, false},
        {"plugin:window|hide", "main2", true, false},
        {"plugin:event|listen", "", true, false},
        {"plugin:window|hide", "main", false, false},
        {"plugin:event|listen", "main", false, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(context::permitted(c.id, c.label, c.local), c.allowed)
            << c.id << " / " << c.label << " / " << c.local;
}

// The set collapses duplicates, so 100 counts distinct ids; each must carry the plugin: prefix and
// pass permitted for main on a local page.
TEST(Permissions, TableHoldsOneHundredDistinctCommands) {
    auto granted = context::granted_commands();
    std::set<std::string_view> distinct(granted.begin(), granted.end());
    EXPECT_EQ(distinct.size(), 100u);
    for (auto id : granted) {
        EXPECT_TRUE(id.starts_with("plugin:")) << id;
        EXPECT_TRUE(context::permitted(id, "main", true)) << id;
    }
}

TEST(WindowIcon, IsThe32PixelIconAsRgba) {
    auto icon = context::window_icon_rgba();
    // 32 by 32 pixels at 4 bytes each gives 4096.
    ASSERT_EQ(icon.size(), 4096u);
    // Not blank: the drawn icon has opaque pixels of more than one colour.
    std::set<std::string_view> colours;
    // Offset 3 of each pixel is alpha and must be fully opaque; the first three bytes are gathered
    // as views to count distinct colours.
    for (size_t i = 0; i < icon.size(); i += 4) {
        EXPECT_EQ(static_cast<unsigned char>(icon[i + 3]), 255u) << "pixel " << i / 4;
        colours.insert(icon.substr(i, 3));
    }
    EXPECT_GT(colours.size(), 2u);
}

// The window and its view wait for the page in the page's own ground colour.
TEST(Window, WaitsInThePalettesGround) {
    const std::string css = read_file(KAM_PALETTE_CSS);
    const auto at = css.find("--ink-red:");
    ASSERT_NE(at, std::string::npos);
    // 10 is the length of "--ink-red:", and the value runs to the next semicolon, so "--ink-red:
    // V;" gives " V" with its leading space, which is why a space is prepended on the next line.
    const auto value = css.substr(at + 10, css.find(';', at) - at - 10);
    EXPECT_EQ(" " + std::string(context::WindowConfig{}.background), value);
    // The main window's config keeps the default background.
    EXPECT_EQ(context::main_window().background, context::WindowConfig{}.background);
}

}  // namespace
