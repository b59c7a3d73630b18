/*
 * Reads zip archives through libarchive, either writing every entry to disk below a destination
 * folder or handing the content of chosen regular entries to a callback. Both walks open the file
 * with open_zip and step through the headers in archive order. The unique_ptr aliases free the
 * archive handles on every return, early failures included.
 */
#include "install/downloads/zip.hpp"

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <system_error>

#include "install/downloads/paths.hpp"

namespace install {
namespace {

using Reader = std::unique_ptr<archive, decltype(&archive_read_free)>;
using Writer = std::unique_ptr<archive, decltype(&archive_write_free)>;

// Prefers libarchive's own message for the handle and always appends the archive's path.
std::string text(archive* a, const std::filesystem::path& file) {
    const char* s = archive_error_string(a);
    return std::string(s ? s : "zip archive error") + ": " + file.string();
}

Result<Reader> open_zip(const std::filesystem::path& file) {
    Reader r(archive_read_new(), archive_read_free);
    if (!r) return fail("out of memory");
    archive_read_support_format_zip(r.get());
    // Only the zip format is enabled, so any other archive fails here; the file is read in 64 KiB
    // blocks.
    if (archive_read_open_filename(r.get(), file.c_str(), 1 << 16) != ARCHIVE_OK) return fail(text(r.get(), file));
    return r;
}

}  // namespace

Result<void> unzip_all(const std::filesystem::path& archive_path, const std::filesystem::path& dest) {
    auto r = TRY(open_zip(archive_path));
    // Entries are placed below the destination by name; the destination itself is resolved
    // first so the link check below only ever judges what the archive creates.
    std::error_code ec;
    // canonical fails when the destination does not exist, so the caller must create it first.
    const auto base = std::filesystem::canonical(dest, ec);
    if (ec) return fail(ec.message());
    Writer w(archive_write_disk_new(), archive_write_free);
    // Keeps stored times and permissions, refuses ".." components and refuses writing through a
    // symbolic link already on disk.
    archive_write_disk_set_options(w.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_PERM |
                                                ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS);
    archive_write_disk_set_standard_lookup(w.get());
    archive_entry* e = nullptr;
    for (;;) {
        const int st = archive_read_next_header(r.get(), &e);
        if (st == ARCHIVE_EOF) break;
        // Values from ARCHIVE_WARN up are accepted; only failed or fatal states end the walk.
        if (st < ARCHIVE_WARN) return fail(text(r.get(), archive_path));
        const char* raw = archive_entry_pathname(e);
        std::string name = raw ? raw : "";
        while (name.size() > 1 && name.back() == '/') name.pop_back();  // folder entries
        // The names stay relative to the destination (libarchive's own absolute-path refusal
        // cannot be used once the names carry the destination in front).
        auto rel = safe_relative(name);
        // An empty name fails the check and stops the extraction. So does a lone "/", which the
        // trailing-slash strip leaves as it is.
        if (!rel) return fail("refusing zip entry " + name);
        archive_entry_set_pathname(e, (base / *rel).c_str());
        // A hard link's target is an archive name too, so it gets the same check and is placed
        // below the same base.
        if (const char* link = archive_entry_hardlink(e)) {
            auto lrel = safe_relative(link);
            if (!lrel) return fail("refusing zip entry link " + std::string(link));
            archive_entry_set_hardlink(e, (base / *lrel).c_str());
        }
        if (archive_write_header(w.get(), e) < ARCHIVE_WARN) return fail(text(w.get(), archive_path));
        // Folders, links and empty files carry no data, so only their header is written.
        if (archive_entry_size(e) > 0) {
            const void* buf;
            size_t size;
            la_int64_t off;
            for (;;) {
                const int d = archive_read_data_block(r.get(), &buf, &size, &off);
                if (d == ARCHIVE_EOF) break;
                if (d < ARCHIVE_WARN) return fail(text(r.get(), archive_path));
                // Each block is written at the offset it came with.
                if (archive_write_data_block(w.get(), buf, size, off) < ARCHIVE_WARN)
                    return fail(text(w.get(), archive_path));
            }
        }
        if (archive_write_finish_entry(w.get()) < ARCHIVE_WARN) return fail(text(w.get(), archive_path));
    }
    // A failure while closing the writer fails the whole extraction, even though the entries are
    // already on disk.
    if (archive_write_close(w.get()) != ARCHIVE_OK) return fail(text(w.get(), archive_path));
    return {};
}

Result<void> zip_each_file(const std::filesystem::path& archive_path,
                           const std::function<bool(const std::string&)>& want,
                           const std::function<Result<void>(const std::string&, const std::string&)>& take) {
    auto r = TRY(open_zip(archive_path));
    archive_entry* e = nullptr;
    for (;;) {
        const int st = archive_read_next_header(r.get(), &e);
        if (st == ARCHIVE_EOF) return {};
        if (st < ARCHIVE_WARN) return fail(text(r.get(), archive_path));
        // Folders, links and other non-regular entries are passed over without calling want.
        if (archive_entry_filetype(e) != AE_IFREG) continue;
        const char* raw = archive_entry_pathname(e);
        const std::string name = raw ? raw : "";
        if (!want(name)) continue;
        std::string content;
        // Each wanted entry is read whole into memory in 64 KiB reads; a zero read marks its end.
        char buf[1 << 16];
        for (;;) {
            const la_ssize_t n = archive_read_data(r.get(), buf, sizeof buf);
            if (n == 0) break;
            if (n < 0) return fail(text(r.get(), archive_path));
            content.append(buf, static_cast<std::size_t>(n));
        }
        // content is rebuilt for each entry, so take must copy anything it keeps past the call.
        TRY(take(name, content));
    }
}

}  // namespace install
