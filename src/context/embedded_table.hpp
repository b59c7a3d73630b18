#pragma once
// The tables that tools/embed_files.cpp generates from the built page.
#include <cstddef>
#include <string_view>

namespace context::table {

struct Entry {
    std::string_view path;        // from the web root, beginning with "/"
    std::string_view compressed;  // Brotli
    std::size_t size;             // decompressed
};

struct DocumentHashes {
    std::string_view path;
    const std::string_view* hashes;
    std::size_t count;
};

extern const Entry files[];  // sorted by path
extern const std::size_t file_count;
extern const std::string_view script_hash;
extern const DocumentHashes document_hashes[];
extern const std::size_t document_count;
extern const std::string_view window_icon;  // 32 x 32 RGBA

}  // namespace context::table
