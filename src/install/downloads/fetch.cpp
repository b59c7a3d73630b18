// One download: skip check, three attempts, then the ".part" file renamed onto the target.
// Bodies are hashed and written to the ".part" file as they arrive, so no body sits whole in
// memory or is copied once more; the target is only replaced by a rename after the digest
// matched.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <system_error>
#include <thread>
#include <variant>

#include "install/downloads/fetch_item.hpp"
#include "install/downloads/paths.hpp"
#include "install/downloads/file_io.hpp"
#include "install/downloads/hashing.hpp"

namespace install {

namespace {

namespace fs = std::filesystem;

constexpr int max_attempts = 3;
constexpr std::size_t flush_threads = 32;

bool cancelled(const std::atomic<bool>* cancel) {
    return cancel && cancel->load(std::memory_order_relaxed);
}

Error cancelled_error() {
    return Error{"download cancelled"};
}

// Makes the missing folders above `path`; the folders that gain an entry (the parent of each
// folder made) go to `touched` in the same hold of its lock, so a batch takes them either
// before the new folders exist (and no other item can find them yet) or after: a flush never
// comes between, and an item that finds the new folders is never counted before they reach
// the disk.
std::optional<Error> make_parent(const fs::path& path, Touched& touched) {
    if (!path.has_parent_path()) return std::nullopt;
    const fs::path parent = path.parent_path();
    std::error_code ec;
    std::lock_guard l(touched.m);
    fs::path existing = parent;
    while (existing.has_parent_path() && existing != existing.parent_path() && !fs::exists(existing, ec))
        existing = existing.parent_path();
    for (fs::path made = parent; made != existing && made.has_parent_path(); made = made.parent_path())
        touched.folders.insert(made.parent_path().lexically_normal());
    fs::create_directories(parent, ec);
    if (ec) return Error{ec.message()};
    return std::nullopt;
}

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(std::size_t(n));
    }
    return true;
}

// The body of one attempt on its way to the ".part" file.
struct Body {
    fs::path part;
    Touched* touched = nullptr;
    std::optional<Hasher> hasher;
    int fd = -1;              // open once an accepted head came
    std::optional<Error> io;  // a file-system failure: ends the call without retry

    ~Body() { discard(); }
    void discard() {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
            ::unlink(part.c_str());
        }
    }
    bool open_part() {
        if (auto err = make_parent(part, *touched)) {
            io = std::move(err);
            return false;
        }
        // A ".part" file left by an earlier run, or a link planted in its place, is removed
        // and the file made anew: unverified bytes never reach a file behind a link.
        if (::unlink(part.c_str()) != 0 && errno != ENOENT) {
            io = io_error();
            return false;
        }
        fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) {
            io = io_error();
            return false;
        }
        return true;
    }
    bool write(std::string_view bytes) {
        if (write_all(fd, bytes)) return true;
        io = io_error();
        return false;
    }
    bool take(std::string_view block) {
        if (hasher) hasher_update(*hasher, block);
        if (fd < 0 && !open_part()) return false;
        return write(block);
    }
    // Puts the verified body into place, or leaves it written for its list's `commit`.
    Result<void> store(const fs::path& target, const std::atomic<bool>* cancel, Store when) {
        if (fd < 0 && !open_part()) return std::unexpected(*io);
        int f = fd;
        fd = -1;
        if (when == Store::with_list) {
            // The write-back starts now, beside the other downloads, so the list's flushes
            // have little left to wait for.
            ::sync_file_range(f, 0, 0, SYNC_FILE_RANGE_WRITE);
            if (::close(f) != 0) {
                Error err = io_error();
                ::unlink(part.c_str());
                return std::unexpected(err);
            }
            std::lock_guard l(touched->m);
            touched->written.push_back({part, target});
            return {};
        }
        // On disk before the rename: after a power cut the quick check, which looks only at
        // presence, must never find a target whose bytes were not written yet.
        if (::fsync(f) != 0) {
            Error err = io_error();
            ::close(f);
            ::unlink(part.c_str());
            return std::unexpected(err);
        }
        if (::close(f) != 0) {
            Error err = io_error();
            ::unlink(part.c_str());
            return std::unexpected(err);
        }
        if (cancelled(cancel)) {
            ::unlink(part.c_str());
            return std::unexpected(cancelled_error());
        }
        if (::rename(part.c_str(), target.c_str()) != 0) return std::unexpected(io_error());
        touched_add(*touched, target.has_parent_path() ? target.parent_path() : fs::path("."));
        return {};
    }
};

struct Retry {
    Error error;
};
struct Fatal {
    Error error;
};
using Attempt = std::variant<std::monostate, Retry, Fatal>;  // monostate: body ready in `body`

Attempt attempt(const http::Client& client, const Item& item, const FetchLimits& limits,
                const std::atomic<bool>* cancel, Body& body) {
    http::Request request;
    request.url = item.url;
    request.connect_timeout = limits.connect;
    request.stall_timeout = limits.stall;
    request.cancel = cancel;

    long head_status = 0;
    http::StreamHandlers handlers;
    handlers.on_head = [&](long status, std::optional<std::uint64_t>) {
        head_status = status;
        if (http::is_error_status(status)) return true;  // its body is read and dropped
        return body.open_part();
    };
    handlers.on_data = [&](std::string_view block) {
        if (http::is_error_status(head_status)) return true;
        return body.take(block);
    };
    auto status = http::stream(client, request, handlers);
    if (body.io) return Fatal{*body.io};
    if (cancelled(cancel)) return Fatal{cancelled_error()};
    if (!status) return Retry{status.error()};
    // A client or server error fails the attempt; any other final status (a redirect without a
    // target among them) brings the file.
    if (http::is_error_status(*status)) return Retry{Error{http::status_error_text(*status, item.url)}};
    if (item.digest && !digest_equal(hasher_hex(*body.hasher), *item.digest))
        return Retry{Error{"hash mismatch: " + item.url}};
    return std::monostate{};
}

bool in_place(const Item& item, const std::atomic<bool>* cancel) {
    if (!item.digest) return path_exists(item.target);
    auto have = file_digest(item.target, *item.digest, cancel);
    return have && digest_equal(*have, *item.digest);
}

}  // namespace

Result<bool> fetch_item(const http::Client& client, const Item& item, const FetchLimits& limits,
                        const std::atomic<bool>* cancel, Touched* touched, Store when) {
    if (!touched) {
        // On its own, the item flushes the folders it changed itself.
        Touched mine;
        auto r = fetch_item(client, item, limits, cancel, &mine, Store::now);
        sync_folders(mine);
        return r;
    }
    if (in_place(item, cancel)) return false;
    const fs::path part = part_path(item.target);
    Error last{"download not attempted"};
    for (int i = 0; i < max_attempts; ++i) {
        if (cancelled(cancel)) return std::unexpected(cancelled_error());
        Body body;
        body.part = part;
        body.touched = touched;
        if (item.digest) body.hasher = hasher_for(*item.digest);
        Attempt result = attempt(client, item, limits, cancel, body);
        if (auto* fatal = std::get_if<Fatal>(&result)) return std::unexpected(fatal->error);
        if (auto* retry = std::get_if<Retry>(&result)) {
            last = std::move(retry->error);
            continue;
        }
        TRY(body.store(item.target, cancel, when));
        return true;
    }
    return std::unexpected(last);
}

Result<bool> fetch(const http::Client& client, const std::string& url, const fs::path& target,
                   const std::optional<std::string>& digest) {
    return fetch_item(client, Item{url, target, digest}, FetchLimits{}, nullptr, nullptr);
}

void touched_add(Touched& touched, const fs::path& folder) {
    std::lock_guard l(touched.m);
    touched.folders.insert(folder.lexically_normal());
}

namespace {

// Runs `fn` for 0 .. count-1 on up to `threads` threads, the caller's among them. Flushes
// mostly wait for the disk: several at once share its journal commits and cache flushes.
template <class Fn>
void on_threads(std::size_t count, std::size_t threads, Fn fn) {
    std::atomic<std::size_t> next{0};
    const auto run = [&] {
        for (std::size_t i; (i = next.fetch_add(1)) < count;) fn(i);
    };
    std::vector<std::thread> helpers;
    try {
        for (std::size_t t = 1; t < std::min(threads, count); ++t) helpers.emplace_back(run);
    } catch (const std::system_error&) {
        // Fewer threads: the ones running take the rest.
    }
    run();
    for (auto& t : helpers) t.join();
}

// Flushes one written file and renames it onto its target; a file that cannot be flushed
// is removed, never renamed.
Result<void> put_in_place(const Written& w) {
    const int fd = ::open(w.part.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 || ::fdatasync(fd) != 0) {
        Error err = io_error();
        if (fd >= 0) ::close(fd);
        ::unlink(w.part.c_str());
        return std::unexpected(err);
    }
    ::close(fd);
    if (::rename(w.part.c_str(), w.target.c_str()) != 0) return std::unexpected(io_error());
    return {};
}

}  // namespace

Result<void> commit(Touched& touched) {
    auto placed = place_written(touched);
    sync_folders(touched);
    return placed;
}

Result<void> place_written(Touched& touched) {
    std::vector<Written> written;
    {
        std::lock_guard l(touched.m);
        written.swap(touched.written);
    }
    // Each file on its own: a flush of the whole file system would wait for every other
    // program's writes as well.
    std::vector<std::optional<Error>> failed(written.size());
    on_threads(written.size(), flush_threads, [&](std::size_t i) {
        auto placed = put_in_place(written[i]);
        if (!placed) failed[i] = placed.error();
        else
            touched_add(touched, written[i].target.has_parent_path() ? written[i].target.parent_path() : fs::path("."));
    });
    for (auto& f : failed)
        if (f) return std::unexpected(*f);
    return {};
}

void sync_folders(Touched& touched) {
    std::vector<fs::path> folders;
    {
        std::lock_guard l(touched.m);
        folders.assign(touched.folders.begin(), touched.folders.end());
        touched.folders.clear();
    }
    on_threads(folders.size(), flush_threads, [&](std::size_t i) {
        const int fd = ::open(folders[i].c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return;  // best effort: the files themselves are already on disk
        ::fsync(fd);
        ::close(fd);
    });
}

}  // namespace install
