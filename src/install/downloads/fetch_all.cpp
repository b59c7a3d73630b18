// A list of downloads: a fixed set of workers (at most 16) takes items in list order; the
// calling thread alone reports progress, and counts a downloaded item only once its file is in
// place and on disk. The first failure stops every worker, and all of them are joined before
// the call answers, so nothing is written afterwards.
#include <atomic>
#include <exception>
#include <map>
#include <thread>
#include <vector>

#include "install/downloads/fetch_item.hpp"
#include "install/downloads/paths.hpp"
#include "platform/runtime/channel.hpp"

namespace install {

namespace {

namespace fs = std::filesystem;

// Items sharing one ".part" file (the same target named twice, or x.jar beside x.zip) run one
// after the other in one worker: the target is fetched once, and no two transfers write one
// ".part" file at the same time.
std::vector<std::vector<std::size_t>> group_by_part(const std::vector<Item>& items) {
    std::vector<std::vector<std::size_t>> groups;
    std::map<fs::path, std::size_t> seen;
    for (std::size_t i = 0; i < items.size(); ++i) {
        auto [it, fresh] = seen.try_emplace(part_path(items[i].target).lexically_normal(), groups.size());
        if (fresh) groups.emplace_back();
        groups[it->second].push_back(i);
    }
    return groups;
}

bool same_request(const Item& a, const Item& b) {
    return a.url == b.url && a.digest == b.digest && a.target.lexically_normal() == b.target.lexically_normal();
}

// One message per finished item. `waits`: its file (or, for a repeat, its first request's)
// still has to be renamed or its folders flushed by the list's next batch before it counts.
struct Finished {
    Result<bool> result;
    bool waits = false;
};

constexpr std::chrono::milliseconds batch_period{250};

struct Workers {
    std::atomic<bool> cancel{false};
    std::vector<std::thread> threads;
    ~Workers() { stop(); }
    void stop() {
        cancel = true;
        for (auto& t : threads)
            if (t.joinable()) t.join();
    }
};

// False when an item failed.
bool run_group(const http::Client& client, const std::vector<Item>& items, const std::vector<std::size_t>& group,
               const FetchLimits& limits, const std::atomic<bool>& cancel, Touched& touched,
               const runtime::Channel<Finished>& out) {
    for (std::size_t k = 0; k < group.size(); ++k) {
        const Item& item = items[group[k]];
        bool repeat = false;
        for (std::size_t j = 0; j < k && !repeat; ++j) repeat = same_request(items[group[j]], item);
        if (repeat) {
            runtime::channel_send(out, Finished{false, true});
            continue;
        }
        // Stored with the list unless a later item of the group writes the same ".part" file.
        bool last_writer = true;
        for (std::size_t j = k + 1; j < group.size() && last_writer; ++j) {
            bool repeats = false;
            for (std::size_t i = 0; i <= k && !repeats; ++i) repeats = same_request(items[group[i]], items[group[j]]);
            last_writer = repeats;
        }
        auto r = fetch_item(client, item, limits, &cancel, &touched, last_writer ? Store::with_list : Store::now);
        const bool ok = r.has_value(), downloaded = ok && *r;
        runtime::channel_send(out, Finished{std::move(r), downloaded});
        if (!ok) return false;
    }
    return true;
}

}  // namespace

Result<void> fetch_all_with(const http::Client& client, std::vector<Item> items, const std::string& stage,
                            const Progress& progress, const FetchLimits& limits) {
    const std::uint64_t total = items.size();
    const auto groups = group_by_part(items);
    auto out = runtime::make_channel<Finished>();
    std::atomic<std::size_t> next{0};
    Touched touched;
    // Once every worker has stopped, whatever the outcome: the files written so far go into
    // place, each flushed before its rename, and their folders are flushed once per batch
    // rather than once per file.
    struct Flush {
        Touched& t;
        bool done = false;
        ~Flush() {
            if (!done) (void)commit(t);
        }
    } flush{touched};

    Workers workers;
    const std::size_t n_workers = std::min(limits.workers, groups.size());
    for (std::size_t w = 0; w < n_workers; ++w) {
        workers.threads.emplace_back([&] {
            try {
                while (!workers.cancel.load()) {
                    std::size_t g = next.fetch_add(1);
                    if (g >= groups.size()) return;
                    // A failure stops the others at once, before this worker takes more.
                    if (!run_group(client, items, groups[g], limits, workers.cancel, touched, out))
                        workers.cancel = true;
                }
            } catch (const std::exception& e) {
                workers.cancel = true;
                runtime::channel_send(out, Finished{fail(std::string("background task failed: ") + e.what())});
            } catch (...) {
                workers.cancel = true;
                runtime::channel_send(out, Finished{fail("background task failed")});
            }
        });
    }

    progress(stage, 0, total, false);
    std::uint64_t received = 0, done = 0;
    bool downloading = false;
    std::vector<bool> waiting;  // finished items that wait for the next batch: downloaded or not
    const auto count = [&](bool downloaded) {
        downloading = downloading || downloaded;
        ++done;
        progress(stage, done, total, downloading);
    };
    // The files finished so far go into place, then their folders (and the folders above each
    // new one) reach the disk, and only then do their items count. Every batch_period while
    // the list runs, so a process that ends mid-list keeps them, and once at the end.
    const auto batch = [&]() -> Result<void> {
        TRY(commit(touched));
        for (bool downloaded : waiting) count(downloaded);
        waiting.clear();
        return {};
    };
    auto next_batch = std::chrono::steady_clock::now() + batch_period;
    while (received < total) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= next_batch) {
            if (auto placed = batch(); !placed) {
                workers.stop();
                return placed;
            }
            next_batch = std::chrono::steady_clock::now() + batch_period;
            continue;
        }
        auto finished = runtime::channel_recv(
            out,
            std::chrono::duration_cast<std::chrono::milliseconds>(next_batch - now) + std::chrono::milliseconds(1));
        if (!finished) continue;
        if (!finished->result) {
            workers.stop();
            return std::unexpected(finished->result.error());
        }
        ++received;
        if (finished->waits) waiting.push_back(*finished->result);
        else count(false);  // it was in place already
    }
    workers.stop();
    flush.done = true;
    return batch();
}

Result<void> fetch_all(const http::Client& client, std::vector<Item> items, const std::string& stage,
                       const Progress& progress) {
    return fetch_all_with(client, std::move(items), stage, progress, FetchLimits{});
}

}  // namespace install
