// Build-time generator of the embedded page: reads the built page folder and the window icon,
// writes one C++ source with every file Brotli-compressed, the script hash of the bundle and
// the icon as raw RGBA.
//
//   kam-embed-files <page folder> <32x32 icon png> <output .cpp>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <brotli/encode.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <openssl/evp.h>

namespace fs = std::filesystem;

namespace {

struct File {
    std::string path;  // from the web root, beginning with "/"
    std::string bytes;
};

[[noreturn]] void die(const std::string& message) {
    std::cerr << "kam-embed-files: " << message << "\n";
    std::exit(1);
}

std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) die("cannot read " + p.string());
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string extension(const std::string& path) {
    auto slash = path.rfind('/');
    auto dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    return path.substr(dot + 1);
}

std::string compress(const std::string& in, const std::string& ext) {
    BrotliEncoderMode mode = BROTLI_MODE_GENERIC;
    if (ext == "woff2") mode = BROTLI_MODE_FONT;
    else if (ext == "html" || ext == "js" || ext == "css" || ext == "svg" || ext == "json" || ext.empty())
        mode = BROTLI_MODE_TEXT;
    size_t size = BrotliEncoderMaxCompressedSize(in.size());
    if (size == 0) size = in.size() + 1024;
    std::string out(size, '\0');
    if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, mode, in.size(),
                               reinterpret_cast<const uint8_t*>(in.data()), &size,
                               reinterpret_cast<uint8_t*>(out.data())))
        die("brotli failed");
    out.resize(size);
    return out;
}

std::string sha256_base64(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (!EVP_Digest(bytes.data(), bytes.size(), digest, &len, EVP_sha256(), nullptr)) die("sha256 failed");
    unsigned char b64[4 * ((EVP_MAX_MD_SIZE + 2) / 3) + 1];
    int n = EVP_EncodeBlock(b64, digest, static_cast<int>(len));
    return std::string(reinterpret_cast<char*>(b64), static_cast<size_t>(n));
}

// The one module script of the page. An inline script would be refused by the page policy,
// so a page with one does not build.
std::string bundle_path(const File& index) {
    static const std::regex script_tag(R"(<script\b([^>]*)>)", std::regex::icase);
    static const std::regex src_attr(R"(\bsrc\s*=\s*["']([^"']+)["'])", std::regex::icase);
    std::optional<std::string> bundle;
    for (std::sregex_iterator it(index.bytes.begin(), index.bytes.end(), script_tag), end; it != end; ++it) {
        std::string attrs = (*it)[1];
        std::smatch src;
        if (!std::regex_search(attrs, src, src_attr))
            die(index.path + " has an inline script; the page policy admits none");
        if (bundle) die(index.path + " has more than one script");
        bundle = src[1];
    }
    if (!bundle) die(index.path + " loads no script");
    return *bundle;
}

std::string icon_rgba(const fs::path& png) {
    GError* error = nullptr;
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(png.c_str(), &error);
    if (!pixbuf) die("cannot decode " + png.string() + ": " + (error ? error->message : "?"));
    if (gdk_pixbuf_get_width(pixbuf) != 32 || gdk_pixbuf_get_height(pixbuf) != 32)
        die(png.string() + " is not 32 x 32");
    GdkPixbuf* rgba = gdk_pixbuf_add_alpha(pixbuf, FALSE, 0, 0, 0);
    g_object_unref(pixbuf);
    if (!rgba || gdk_pixbuf_get_bits_per_sample(rgba) != 8 || gdk_pixbuf_get_n_channels(rgba) != 4)
        die(png.string() + ": not 8-bit RGBA after conversion");
    const guchar* pixels = gdk_pixbuf_read_pixels(rgba);
    int stride = gdk_pixbuf_get_rowstride(rgba);
    std::string out;
    for (int y = 0; y < 32; ++y) out.append(reinterpret_cast<const char*>(pixels + y * stride), 32 * 4);
    g_object_unref(rgba);
    return out;
}

// A string literal that holds exactly these bytes.
void write_literal(std::ostream& out, const std::string& bytes) {
    out << '"';
    size_t column = 0;
    for (unsigned char c : bytes) {
        if (column >= 100) {
            out << "\"\n    \"";
            column = 0;
        }
        if (c == '"' || c == '\\') {
            out << '\\' << c;
            column += 2;
        } else if (c >= 0x20 && c < 0x7f && c != '?') {
            out << c;
            column += 1;
        } else {
            char esc[5];
            std::snprintf(esc, sizeof esc, "\\%03o", c);
            out << esc;
            column += 4;
        }
    }
    out << '"';
}

// Paths land in generated C++ source: allow only plain file-name characters.
void check_path(const std::string& path) {
    for (unsigned char c : path)
        if (!(std::isalnum(c) || c == '/' || c == '.' || c == '-' || c == '_' || c == '@'))
            die("unexpected character in file name " + path);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) die("usage: kam-embed-files <page folder> <icon png> <output .cpp>");
    fs::path root = argv[1];
    if (!fs::is_directory(root)) die(root.string() + " is not a folder");

    std::vector<File> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_directory()) continue;
        if (!entry.is_regular_file()) die(entry.path().string() + " is not a regular file");
        std::string rel = "/" + fs::relative(entry.path(), root).generic_string();
        check_path(rel);
        files.push_back({rel, read_all(entry.path())});
    }
    std::sort(files.begin(), files.end(), [](auto& a, auto& b) { return a.path < b.path; });

    auto find = [&](const std::string& path) -> const File* {
        for (const auto& f : files)
            if (f.path == path) return &f;
        return nullptr;
    };
    const File* index = find("/index.html");
    if (!index) die("no /index.html in " + root.string());
    std::string bundle = bundle_path(*index);
    const File* script = find(bundle);
    if (!script) die("the script " + bundle + " of /index.html is not in " + root.string());
    std::string hash = "'sha256-" + sha256_base64(script->bytes) + "'";

    std::ostringstream out;
    out << "// Generated by tools/embed_files.cpp from the built page; do not edit.\n"
        << "#include \"context/embedded_table.hpp\"\n\n"
        << "namespace context::table {\n\n";
    size_t raw = 0, packed = 0;
    std::vector<size_t> packed_sizes;
    for (size_t i = 0; i < files.size(); ++i) {
        std::string z = compress(files[i].bytes, extension(files[i].path));
        raw += files[i].bytes.size();
        packed += z.size();
        packed_sizes.push_back(z.size());
        out << "static const char file_" << i << "[] =\n    ";
        write_literal(out, z);
        out << ";\n";
    }
    out << "\n// Sorted by path for an exact binary search.\nconst Entry files[] = {\n";
    for (size_t i = 0; i < files.size(); ++i)
        out << "    {\"" << files[i].path << "\", {file_" << i << ", " << packed_sizes[i] << "}, "
            << files[i].bytes.size() << "},\n";
    out << "};\nconst std::size_t file_count = " << files.size() << ";\n\n"
        << "const std::string_view script_hash = \"" << hash << "\";\n\n"
        << "// Hashes of inline scripts per document: the page has none.\n"
        << "const DocumentHashes document_hashes[] = {\n    {\"/index.html\", nullptr, 0},\n};\n"
        << "const std::size_t document_count = 1;\n\n"
        << "static const char icon[] =\n    ";
    write_literal(out, icon_rgba(argv[2]));
    out << ";\nconst std::string_view window_icon{icon, 4096};\n\n}  // namespace context::table\n";

    // Written only when it changed, so an unchanged page rebuilds nothing downstream.
    fs::path target = argv[3];
    std::string text = out.str();
    if (!fs::exists(target) || read_all(target) != text) {
        fs::path tmp = target;
        tmp += ".tmp";
        {
            std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
            f << text;
            if (!f.flush()) die("cannot write " + tmp.string());
        }
        fs::rename(tmp, target);
    }
    std::cout << "embedded " << files.size() << " files: " << raw << " bytes in " << packed << "\n";
    return 0;
}
