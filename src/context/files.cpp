// Serving the embedded page: exact lookup in the generated table, Brotli decoding, content
// types and the fallback for missing paths.
#include <algorithm>
#include <array>
#include <utility>

#include <brotli/decode.h>

#include "context/context.hpp"
#include "context/embedded_table.hpp"

namespace context {
namespace {

// Binary search, which relies on table::files being sorted by path; only an exact, case-sensitive
// match is returned, never the neighbour lower_bound lands on.
const table::Entry* find(std::string_view path) {
    const table::Entry* begin = table::files;
    const table::Entry* end = table::files + table::file_count;
    auto it = std::lower_bound(begin, end, path, [](const table::Entry& e, std::string_view p) { return e.path < p; });
    return it != end && it->path == path ? it : nullptr;
}

std::optional<std::string> decompress(const table::Entry& e) {
    // The output is sized from the table's recorded size. `size` goes in as that capacity and
    // comes back as the length written.
    std::string out(e.size, '\0');
    size_t size = e.size;
    auto result = BrotliDecoderDecompress(e.compressed.size(), reinterpret_cast<const uint8_t*>(e.compressed.data()),
                                          &size, reinterpret_cast<uint8_t*>(out.data()));
    // A length other than the recorded size is treated as failure just like a decoder error.
    if (result != BROTLI_DECODER_RESULT_SUCCESS || size != e.size) return std::nullopt;
    return out;
}

std::string_view extension(std::string_view path) {
    auto slash = path.rfind('/');
    auto dot = path.rfind('.');
    // Only a dot after the last slash counts: "/a.b/c" has none, "/x.tar.gz" gives "gz", "/.well"
    // gives "well".
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
    return path.substr(dot + 1);
}

}  // namespace

std::string_view content_type(std::string_view path) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 16> types{{
        {"html", "text/html"},
        {"js", "text/javascript"},
        {"mjs", "text/javascript"},
        {"css", "text/css"},
        {"json", "application/json"},
        {"svg", "image/svg+xml"},
        {"png", "image/png"},
        {"webp", "image/webp"},
        {"jpg", "image/jpeg"},
        {"ico", "image/vnd.microsoft.icon"},
        {"woff2", "font/woff2"},
        {"woff", "font/woff"},
        {"ttf", "font/ttf"},
        {"wav", "audio/wav"},
        {"txt", "text/plain"},
        {"wasm", "application/wasm"},
    }};
    std::string_view ext = extension(path);
    // Linear, case-sensitive scan: "PNG" falls through to the default.
    for (const auto& [e, type] : types)
        if (e == ext) return type;
    return "application/octet-stream";
}

std::optional<std::string> embedded(std::string_view path) {
    const table::Entry* e = find(path);
    if (!e) return std::nullopt;
    return decompress(*e);
}

std::vector<std::string_view> embedded_paths() {
    std::vector<std::string_view> out;
    out.reserve(table::file_count);
    for (size_t i = 0; i < table::file_count; ++i) out.push_back(table::files[i].path);
    return out;
}

std::optional<Served> serve(std::string_view path) {
    std::string p(path);
    std::string dir_index = p.ends_with('/') ? p + "index.html" : p + "/index.html";
    // For "/about" the order is "/about", "/about.html", "/about/index.html", "/index.html"; for
    // "/docs/" the third is "/docs/index.html". Any unknown path ends at "/index.html" when that
    // exists.
    for (const std::string& candidate : {p, p + ".html", dir_index, std::string("/index.html")}) {
        const table::Entry* e = find(candidate);
        if (!e) continue;
        auto bytes = decompress(*e);
        // A found entry that fails to decompress ends the search; later candidates are not tried.
        if (!bytes) return std::nullopt;
        // The type follows the candidate that matched, so a fallback to an index page is served as
        // text/html with the HTML flag set.
        std::string_view type = content_type(candidate);
        return Served{std::move(*bytes), std::string(type), type == "text/html"};
    }
    return std::nullopt;
}

std::string_view script_hash() {
    return table::script_hash;
}

std::vector<std::string_view> document_script_hashes(std::string_view path) {
    for (size_t i = 0; i < table::document_count; ++i) {
        const auto& d = table::document_hashes[i];
        // Linear scan; a path absent from the table gets an empty list.
        if (d.path == path) return {d.hashes, d.hashes + d.count};
    }
    return {};
}

std::string content_security_policy(std::string_view bridge_origin) {
    std::string csp =
        "default-src 'self'; img-src 'self' https: data:; style-src 'self' 'unsafe-inline'; "
        "font-src 'self'; connect-src ipc: ";
    // The bridge origin joins ipc: as the only other connect-src sources.
    csp += bridge_origin;
    csp += "; script-src 'self' ";
    // Scripts are limited to the app's own origin plus the bundle's hash.
    csp += script_hash();
    return csp;
}

std::string_view window_icon_rgba() {
    return table::window_icon;
}

}  // namespace context
