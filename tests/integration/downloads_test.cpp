// The download engine against a stand-in HTTPS server with faults injected.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "install/downloads/fetch.hpp"
#include "install/downloads/hashing.hpp"
#include "install/downloads/paths.hpp"
#include "install/downloads/fetch_item.hpp"
#include "install/downloads/get.hpp"
#include "platform/runtime/process.hpp"
#include "standin/standin.hpp"
#include "support/status_edges.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using standin::Fault;
using standin::Reply;

// Passes an empty second argument to install::digest; RetryTable's good256 passes 64 zeros
// instead, and its rows name those two results the SHA-1 and the SHA-256 digest.
std::string sha1(std::string_view bytes) {
    return install::digest(bytes, "");
}

// Goes through unsigned char because std::toupper is undefined for negative char values; the
// upper-case digest row uses it to show a digest matches whatever its case.
std::string upper(std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Deterministic filler: each byte takes bits 16 and up of a linear congruential step, truncated to
// a char. The same seed always gives the same body, and a different seed gives a different body of
// the same length, as 'large wrong bytes' needs.
std::string big(std::size_t n, char seed) {
    std::string out(n, '\0');
    unsigned x = static_cast<unsigned char>(seed);
    for (auto& c : out) c = char((x = x * 1103515245u + 12345u) >> 16);
    return out;
}

// A missing file reads as an empty string, since the unopened stream yields no characters.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// An empty text still leaves an empty file behind, which the 'no digest, empty file present' row
// relies on.
void put(const fs::path& p, std::string_view text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
}

// Every entry below dir, folders included, relative to dir; an absent dir gives an empty set, so
// 'nothing left' covers both an empty and a missing folder.
std::set<std::string> listing(const fs::path& dir) {
    std::set<std::string> out;
    if (fs::exists(dir))
        for (const auto& e : fs::recursive_directory_iterator(dir)) out.insert(fs::relative(e.path(), dir).string());
    return out;
}

struct Site : ::testing::Test {
    std::shared_ptr<standin::Server> server = standin::start();
    http::Client client = *http::make_client({.user_agent = "t", .ca_file = standin::test_ca().cert_file});
    fs::path dir = fs::temp_directory_path() / ("kam-dl-" + std::to_string(::getpid()) + "-" +
                                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    Site() { fs::remove_all(dir); }
    ~Site() override { fs::remove_all(dir); }
    std::string url(const std::string& path) const { return standin::origin(*server) + path; }
    // Replies in turn, the last one repeated.
    void script(const std::string& path, std::vector<Reply> replies) {
        // The counter is shared through a pointer because the handler is copied into the route,
        // and fetch_add gives concurrent requests distinct turns. With replies {A, B, C}, requests
        // one to three get A, B and C, and every later one gets C. replies must hold at least one
        // entry.
        auto n = std::make_shared<std::atomic<std::size_t>>(0);
        standin::route(*server, "GET", path, [replies, n](const standin::Seen&) {
            return replies[std::min(n->fetch_add(1), replies.size() - 1)];
        });
    }
    // Counts logged requests for exactly this path; each row or test uses its own path, so this is
    // its number of attempts.
    std::size_t requests(const std::string& path) const {
        std::size_t n = 0;
        for (const auto& s : standin::log(*server)) n += s.path == path;
        return n;
    }
};

// Builds a reply with a fault injected; ok and status are its two plain shapes, the latter always
// with the body "nope".
Reply faulty(std::string body, Fault f, std::chrono::milliseconds delay = 0ms, int code = 200) {
    Reply r;
    r.status = code;
    r.body = std::move(body);
    r.delay = delay;
    r.fault = f;
    return r;
}
Reply ok(std::string body, std::chrono::milliseconds delay = 0ms) {
    return faulty(std::move(body), Fault::none, delay);
}
Reply status(int code) {
    return faulty("nope", Fault::none, 0ms, code);
}

struct RetryCase {
    const char* what;
    std::vector<Reply> replies;
    // Nothing means the call is made without a digest; any value, even an empty one, is passed as
    // the digest to match.
    std::optional<std::string> digest;
    std::optional<std::string> existing;  // the target's content before
    std::string error;                    // "" when the call succeeds; "*" any transport text
    // The value a successful call must return: true when it downloaded, false when it found the
    // target already in place.
    bool downloaded;
    std::size_t requests;
    std::optional<std::string> after;  // the target's content after; nothing: absent
};

TEST_F(Site, RetryTable) {
    const std::string good = "the good bytes";
    // 3 << 20 is 3,145,728 bytes.
    const std::string large = big(3 << 20, 'L');  // goes to the ".part" file while it streams
    const std::string good256 = install::digest(good, std::string(64, '0'));
    // The rows show the rules: at most three attempts per call, and a failed call leaves any old
    // target and no '.part' file. A wrong hash fails as 'hash mismatch: <url>', a status failure
    // carries the last attempt's status (500, 503, 404 gives 404), and a dropped or stalled body
    // fails with other text. A present file is kept when it matches the digest or, with no digest,
    // whatever it holds; a differing one is downloaded over.
    const RetryCase cases[] = {
        {"first attempt good", {ok(good)}, sha1(good), {}, "", true, 1, good},
        {"wrong bytes twice", {ok("bad"), ok("worse"), ok(good)}, sha1(good), {}, "", true, 3, good},
        {"wrong bytes thrice", {ok("bad")}, sha1(good), "old", "hash mismatch: {url}", false, 3, "old"},
        {"drops mid-body",
         {faulty(good, Fault::drop_mid_body), faulty(good, Fault::drop_mid_body), ok(good)},
         sha1(good),
         {},
         "",
         true,
         3,
         good},
        {"drops every time", {faulty(good, Fault::drop_mid_body)}, sha1(good), "old", "*", false, 3, "old"},
        {"404 three times", {status(404)}, sha1(good), {}, "404", false, 3, {}},
        {"500 then good", {status(500), status(502), ok(good)}, sha1(good), {}, "", true, 3, good},
        {"third failure's text", {status(500), status(503), status(404)}, sha1(good), "old", "404", false, 3, "old"},
        {"a redirect without a target is stored as received",
         {faulty("moved", Fault::none, 0ms, 302)},
         {},
         {},
         "",
         true,
         1,
         "moved"},
        {"stall then good", {faulty(good, Fault::stall, 4000ms), ok(good)}, sha1(good), {}, "", true, 2, good},
        {"stalls every time", {faulty(good, Fault::stall, 4000ms)}, sha1(good), "old", "*", false, 3, "old"},
        {"redirect followed", {standin::redirect(url("/moved"))}, sha1(good), {}, "", true, 1, good},
        {"upper-case digest", {ok(good)}, upper(sha1(good)), {}, "", true, 1, good},
        {"sha-256 digest", {ok(good)}, good256, {}, "", true, 1, good},
        {"63-character digest",
         {ok(good)},
         sha1(good) + std::string(23, '0'),
         {},
         "hash mismatch: {url}",
         false,
         3,
         {}},
        {"empty digest", {ok(good)}, "", "old", "hash mismatch: {url}", false, 3, "old"},
        {"no digest: stored as received", {ok("anything")}, {}, {}, "", true, 1, "anything"},
        {"no digest, empty file present", {ok(good)}, {}, "", "", false, 0, ""},
        {"digest matches the present file", {ok(good)}, sha1(good), good, "", false, 0, good},
        {"present file differs", {ok(good)}, sha1(good), "stale", "", true, 1, good},
        {"large body", {ok(large)}, sha1(large), "old", "", true, 1, large},
        {"large body dropped, then good",
         {faulty(large, Fault::drop_mid_body), ok(large)},
         sha1(large),
         {},
         "",
         true,
         2,
         large},
        {"large wrong bytes", {ok(big(3 << 20, 'W'))}, sha1(large), "old", "hash mismatch: {url}", false, 3, "old"},
    };
    // The 'redirect followed' row lands here; requests() counts only the row's own path, so that
    // row expects one request.
    standin::route_static(*server, "/moved", ok(good));
    install::FetchLimits limits;
    // 1500 ms is below the 4000 ms stall in the two stall rows, so each stalled attempt is cut off
    // and retried: 'stall then good' takes two requests, 'stalls every time' three.
    limits.stall = 1500ms;
    int row = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row gets its own path (/f1, /f2, ...) and folder, so request counts and listings
        // never mix between rows.
        const std::string path = "/f" + std::to_string(++row);
        script(path, c.replies);
        const fs::path folder = dir / std::to_string(row);
        const fs::path target = folder / "x.jar";
        if (c.existing) put(target, *c.existing);

        auto r = install::fetch_item(client, {url(path), target, c.digest}, limits, nullptr);

        if (c.error.empty()) {
            ASSERT_TRUE(r) << r.error().message;
            EXPECT_EQ(*r, c.downloaded);
        } else {
            ASSERT_FALSE(r);
            // 'hash mismatch: {url}' stands for that exact message with the row's url filled in,
            // '*' for any message that is not a hash mismatch, and anything else for the status
            // text of that number.
            if (c.error == "hash mismatch: {url}") {
                EXPECT_EQ(r.error().message, "hash mismatch: " + url(path));
            } else if (c.error == "*") {
                EXPECT_EQ(r.error().message.find("hash mismatch"), std::string::npos);
            } else {
                // std::stol turns "404" into 404, so the message must equal the client's own text
                // for that status and url.
                EXPECT_EQ(r.error().message, http::status_error_text(std::stol(c.error), url(path)));
            }
        }
        EXPECT_EQ(requests(path), c.requests);
        // Where the target must end up, its folder must hold the target alone; where it must be
        // absent, the folder must be empty or missing.
        if (c.after) {
            EXPECT_EQ(slurp(target), *c.after);
            EXPECT_EQ(listing(folder), std::set<std::string>{"x.jar"});  // no ".part" left behind
        } else {
            EXPECT_TRUE(listing(folder).empty());
        }
    }
}

// Only a client or server error status fails an attempt (and so all three) or a document;
// any other final status gives its body.
TEST_F(Site, ClientAndServerErrorsAloneFail) {
    const std::string body = R"({"v":1})";
    int row = 0;
    // Each edge gives a status and whether it must fail; every path is asked by fetch_item, then
    // get_text, then get_json.
    for (const auto& edge : status_edges::edges) {
        SCOPED_TRACE(edge.status);
        const std::string path = "/s" + std::to_string(++row);
        standin::route_static(*server, path, faulty(body, Fault::none, 0ms, edge.status));
        const fs::path target = dir / std::to_string(row) / "x.json";

        auto fetched = install::fetch_item(client, {url(path), target, sha1(body)}, {}, nullptr);
        auto text = install::get_text(client, url(path));
        auto doc = install::get_json(client, url(path));
        if (edge.fails) {
            const std::string why = http::status_error_text(edge.status, url(path));
            ASSERT_FALSE(fetched);
            EXPECT_EQ(fetched.error().message, why);
            // Three fetch_item attempts plus one request each from get_text and get_json, which
            // therefore do not retry a failing status; a passing status takes one fetch_item
            // request plus those two.
            EXPECT_EQ(requests(path), 3u + 2u);
            EXPECT_FALSE(fs::exists(target));
            ASSERT_FALSE(text);
            EXPECT_EQ(text.error().message, why);
            ASSERT_FALSE(doc);
            EXPECT_EQ(doc.error().message, why);
        } else {
            ASSERT_TRUE(fetched) << fetched.error().message;
            EXPECT_EQ(slurp(target), body);
            EXPECT_EQ(requests(path), 1u + 2u);
            EXPECT_EQ(text.value_or("<failed>"), body);
            EXPECT_EQ(doc.value_or(nullptr), nlohmann::json({{"v", 1}}));
        }
    }
}

TEST_F(Site, FolderTargetWithoutDigestIsPresent) {
    // A folder standing at the target name counts as present when no digest is given: fetch
    // returns false and sends no request.
    script("/f", {ok("x")});
    fs::create_directories(dir / "lib.jar");
    auto r = install::fetch(client, url("/f"), dir / "lib.jar", std::nullopt);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_FALSE(*r);
    EXPECT_EQ(requests("/f"), 0u);
}

TEST_F(Site, FetchStoresOnceThenSkips) {
    const std::string body = big(200000, 'F');
    script("/obj", {ok(body)});
    const fs::path target = dir / "objects" / "ab" / sha1(body);  // missing folders are made
    // The first call downloads and returns true; the second finds a file matching the digest and
    // returns false without a request.
    for (bool downloaded : {true, false}) {
        auto r = install::fetch(client, url("/obj"), target, sha1(body));
        ASSERT_TRUE(r) << r.error().message;
        EXPECT_EQ(*r, downloaded);
    }
    EXPECT_EQ(requests("/obj"), 1u);
    EXPECT_EQ(slurp(target), body);
}

TEST_F(Site, StoreFailureEndsAtOnce) {
    script("/f", {ok("abc")});
    // A regular file stands where the target's folder should be, so storing fails with the
    // system's ENOTDIR text. The single request shows the reply was fetched before the store
    // failed, and that the error is returned at once rather than retried.
    put(dir / "file", "not a folder");
    auto r = install::fetch(client, url("/f"), dir / "file" / "x.jar", sha1("abc"));
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().message.find("Not a directory"), std::string::npos) << r.error().message;
    EXPECT_EQ(requests("/f"), 1u);  // no retry for a file-system failure
}

// The names the engine creates in the target's folder, seen through inotify.
struct Watch {
    // Non-blocking, so events() returns once the queued events are drained instead of waiting for
    // more.
    int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // Watches only entries directly inside dir: their creation and both halves of a rename into or
    // out of it.
    explicit Watch(const fs::path& dir) { inotify_add_watch(fd, dir.c_str(), IN_CREATE | IN_MOVED_FROM | IN_MOVED_TO); }
    ~Watch() { ::close(fd); }
    std::vector<std::string> events() {
        std::vector<std::string> out;
        // Aligned so the start of the buffer can be read as an inotify_event.
        alignas(inotify_event) char buf[8192];
        for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
            for (char* p = buf; p < buf + n;) {
                auto* e = reinterpret_cast<inotify_event*>(p);
                // Anything neither created nor moved-from is reported as 'to', the only other kind
                // this watch asks for.
                const char* kind = e->mask & IN_CREATE ? "create " : e->mask & IN_MOVED_FROM ? "from " : "to ";
                out.push_back(kind + std::string(e->name));
                // Each record is a header followed by len bytes of padded name, so the next one
                // starts after both.
                p += sizeof(inotify_event) + e->len;
            }
        return out;
    }
};

TEST_F(Site, WritesThroughPartFile) {
    // The '.part' name replaces only the last extension: 'x.jar' gives 'x.part' and '1.20.1.json'
    // gives '1.20.1.part'. A name with none, or with only a leading dot such as '.cache', gets
    // '.part' appended.
    const std::pair<const char*, const char*> cases[] = {
        {"x.jar", "x.part"},
        {"abc", "abc.part"},
        {".cache", ".cache.part"},
        {"1.20.1.json", "1.20.1.part"},
        {"forge-1.20.1-47.4.0-installer.jar", "forge-1.20.1-47.4.0-installer.part"}};
    script("/f", {ok("body")});
    fs::create_directories(dir);
    for (auto [name, part] : cases) {
        Watch watch(dir);
        auto r = install::fetch(client, url("/f"), dir / name, sha1("body"));
        ASSERT_TRUE(r) << r.error().message;
        // The whole expected sequence: the part file is created, then renamed onto the target, and
        // nothing else is made in the folder.
        const std::vector<std::string> want = {std::string("create ") + part, std::string("from ") + part,
                                               std::string("to ") + name};
        EXPECT_EQ(watch.events(), want) << name;
    }
}

// A link planted at the ".part" name (a symbolic or a hard one) is replaced, never written
// through: the file it points at keeps its bytes, and the target is a plain file of ours.
TEST_F(Site, PlantedPartLinksNeverReceiveBytes) {
    // Four rows: a symbolic and a hard link, each with a small body and a 3 MiB one that is
    // written while it streams.
    const std::string small = "fresh bytes", large = big(3 << 20, 'P');
    standin::route_static(*server, "/small", ok(small));
    standin::route_static(*server, "/large", ok(large));
    int row = 0;
    for (bool hard : {false, true})
        for (const std::string* body : {&small, &large}) {
            SCOPED_TRACE(std::string(hard ? "hard" : "symbolic") + (body == &small ? " small" : " large"));
            const fs::path folder = dir / std::to_string(++row);
            const fs::path outside = dir / ("outside-" + std::to_string(row));
            put(outside, "keep me");
            fs::create_directories(folder);
            // The link at x.part points to a file outside the target's folder that holds 'keep
            // me'.
            if (hard) fs::create_hard_link(outside, folder / "x.part");
            else fs::create_symlink(outside, folder / "x.part");
            auto r = install::fetch(client, url(body == &small ? "/small" : "/large"), folder / "x.jar", sha1(*body));
            ASSERT_TRUE(r) << r.error().message;
            EXPECT_EQ(slurp(outside), "keep me");
            EXPECT_FALSE(fs::is_symlink(folder / "x.jar"));
            EXPECT_EQ(slurp(folder / "x.jar"), *body);
            EXPECT_EQ(listing(folder), std::set<std::string>{"x.jar"});
        }
}

// The calls a download makes, seen by strace: "fsync(<path>)", "syncfs(<path>)",
// "close(<path>)", "rename(<from> <to>)" and the tool's "counted N" lines, in order, with
// descriptors shown as the paths they had at the call.
std::vector<std::string> traced(const std::vector<std::string>& args) {
    // The trace goes to a file named by process id, removed after parsing.
    const fs::path out = fs::temp_directory_path() / ("kam-trace-" + std::to_string(::getpid()));
    runtime::Spec spec;
    spec.program = "strace";
    // -f follows the tool's threads, -y shows each descriptor with its path, -qq drops attach and
    // exit messages, and -e limits the trace to flush, close, rename, folder-creation and write
    // calls.
    spec.args = {"-f",
                 "-qq",
                 "-y",
                 "-e",
                 "trace=fsync,fdatasync,syncfs,close,rename,renameat,renameat2,mkdir,mkdirat,write",
                 "-o",
                 out.string(),
                 FETCH_TOOL};
    spec.args.insert(spec.args.end(), args.begin(), args.end());
    auto r = runtime::run_captured(spec);
    EXPECT_TRUE(r && r->exit.ok()) << (r ? r->out + r->err : r.error().message);
    std::vector<std::string> calls;
    std::ifstream in(out);
    for (std::string line; std::getline(in, line);) {
        // "PID name(args) = result"; a call that another thread interrupted is split into
        // "name(args <unfinished ...>" and "<... name resumed>...": the first half is enough.
        if (line.find("resumed>") != std::string::npos) continue;
        if (auto cut = line.find(" <unfinished"); cut != std::string::npos) line.erase(cut);
        // A directory argument printed as AT_FDCWD<cwd> is cut out, so a *at call keeps just the
        // paths it names.
        for (std::size_t at; (at = line.find("AT_FDCWD<")) != std::string::npos;)
            line.erase(at, line.find('>', at) + 1 - at);
        // strace pads the pid to a fixed width: "812   fsync(" as well as "31337 fsync(".
        const auto open = line.find('('), name_at = line.find_first_not_of(' ', line.find(' '));
        if (open == std::string::npos || name_at == std::string::npos || name_at > open) continue;
        const std::string name = line.substr(name_at, open - name_at);
        std::vector<std::string> paths;
        // Collects, in order, each <...> descriptor path and each quoted string:
        // "fsync(3</d/x.part>) = 0" gives {"/d/x.part"}, and "renameat2(, "/d/x.part", ,
        // "/d/x.jar", 0)" gives {"/d/x.part", "/d/x.jar"}.
        for (std::size_t at = open; (at = line.find_first_of("<\"", at)) != std::string::npos;) {
            const char close = line[at] == '<' ? '>' : '"';
            const auto end = line.find(close, at + 1);
            if (end == std::string::npos) break;
            paths.push_back(line.substr(at + 1, end - at - 1));
            at = end + 1;
        }
        if (name == "write") {  // only the tool's own lines, not the bodies or the sockets
            if (paths.size() >= 2 && paths[0].starts_with("pipe:") && paths[1].starts_with("counted "))
                calls.push_back(paths[1].substr(0, paths[1].find('\\')));
            continue;
        }
        // fdatasync counts as fsync, every rename variant as rename and mkdirat as mkdir, so the
        // checks see one spelling; paths are joined by single spaces, as in "rename(/d/x.part
        // /d/x.jar)".
        std::string call = (name == "fdatasync"          ? "fsync"
                            : name.starts_with("rename") ? "rename"
                            : name == "mkdirat"          ? "mkdir"
                                                         : name) +
                           "(";
        for (std::size_t i = 0; i < paths.size(); ++i) call += (i ? " " : "") + paths[i];
        calls.push_back(call + ")");
    }
    fs::remove(out);
    return calls;
}

// Each file reaches the disk before its rename, and an item counts only once its file is in
// place and the folders that changed for it were flushed: its own after the rename, and the
// one above each folder made for it after that folder was made: after a power cut the presence check never finds a
// short file, and nothing counted is lost. Every file is flushed on its own, once, a list's files after they were
// written (closed); nothing flushes the whole file system, which would wait for every other program's writes.
TEST_F(Site, DownloadsReachTheDiskBeforeTheirRename) {
    // The pattern covers /f and the list's /f0 to /f5.
    standin::route_static(*server, "/f*", ok("body"));
    fs::create_directories(dir / "one");
    const auto ca = standin::test_ca().cert_file;
    const std::string d = (dir / "one").string();
    // One file into an existing folder, so no mkdir is expected; closes are dropped before
    // comparing.
    auto single = traced({ca, url("/f"), d + "/x.jar", sha1("body")});
    std::erase_if(single, [](const std::string& c) { return c.starts_with("close("); });
    EXPECT_EQ(single, (std::vector<std::string>{"fsync(" + d + "/x.part)", "rename(" + d + "/x.part " + d + "/x.jar)",
                                                "fsync(" + d + ")"}));

    // A list: three files in an existing folder, two in a folder made for them, and one two
    // new folders deep under a folder that receives nothing else.
    const std::string top = (dir / "list").string(), sub = top + "/new", lone = (dir / "lone").string();
    fs::create_directories(top);
    fs::create_directories(lone);
    struct File {
        std::string path;
        // Flushed before it may count: its own folder after its rename, and each next one after
        // the one before it was made.
        std::vector<std::string> folders;
    };
    // For n1/n2/f, n1/n2 must be flushed after the rename, n1 after n1/n2 was made, and lone after
    // n1 was made.
    const File files[] = {
        {top + "/a", {top}},      {top + "/b", {top}},      {top + "/c", {top}},
        {sub + "/d", {sub, top}}, {sub + "/e", {sub, top}}, {lone + "/n1/n2/f", {lone + "/n1/n2", lone + "/n1", lone}},
    };
    std::vector<std::string> args = {ca, "--all"};
    for (std::size_t i = 0; i < std::size(files); ++i) {
        args.push_back(url("/f" + std::to_string(i)));
        args.push_back(files[i].path);
    }
    const auto calls = traced(args);
    std::map<std::string, std::size_t> renamed_at, made_at;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        // renamed_at is keyed by the rename's source, the '.part' path, and keeps its last rename;
        // made_at keeps the first mkdir of each folder, "mkdir(/x/new)" giving "/x/new".
        if (calls[i].starts_with("rename(")) renamed_at[calls[i].substr(7, calls[i].find(' ') - 7)] = i;
        if (calls[i].starts_with("mkdir(")) made_at.try_emplace(calls[i].substr(6, calls[i].size() - 7), i);
    }
    for (const auto& file : files) {
        const std::string part = file.path + ".part";
        ASSERT_TRUE(renamed_at.count(part)) << part;
        // One flush of its own, after it was written (its first close) and before its rename.
        std::size_t closed = calls.size();
        for (std::size_t i = 0; i < calls.size() && closed == calls.size(); ++i)
            if (calls[i] == "close(" + part + ")") closed = i;
        std::vector<std::size_t> flushes;
        for (std::size_t i = 0; i < calls.size(); ++i)
            if (calls[i] == "fsync(" + part + ")") flushes.push_back(i);
        ASSERT_EQ(flushes.size(), 1u) << part;
        EXPECT_GT(flushes[0], closed) << part;
        EXPECT_LT(flushes[0], renamed_at[part]) << part;
    }
    EXPECT_EQ(std::ranges::count_if(calls, [](const std::string& c) { return c.starts_with("syncfs("); }), 0);
    // The files whose rename and folder flushes all came before call `at`.
    const auto durable_before = [&](std::size_t at) {
        std::size_t n = 0;
        for (const auto& file : files) {
            const std::size_t renamed = renamed_at[file.path + ".part"];
            bool all = renamed < at;
            for (std::size_t k = 0; k < file.folders.size(); ++k) {
                const auto made = k == 0 ? renamed_at.end() : made_at.find(file.folders[k - 1]);
                if (k > 0 && made == made_at.end()) return std::size_t{0};  // never made: fails below
                const std::size_t changed = k == 0 ? renamed : made->second;
                bool flushed = false;
                for (std::size_t i = changed + 1; i < at && !flushed; ++i)
                    flushed = calls[i] == "fsync(" + file.folders[k] + ")";
                all = all && flushed;
            }
            n += all;
        }
        return n;
    };
    std::size_t counted = 0;
    // Counted lines must read 1, 2, 3 in order, and at the nth line at least n files must already
    // be durable.
    for (std::size_t i = 0; i < calls.size(); ++i)
        if (calls[i].starts_with("counted ")) {
            ++counted;
            EXPECT_EQ(calls[i], "counted " + std::to_string(counted));
            EXPECT_GE(durable_before(i), counted) << calls[i];
        }
    EXPECT_EQ(counted, std::size(files));
}

TEST_F(Site, KilledMidDownloadLeavesOldTargetOrNone) {
    // 8 << 20 is 8 MiB; the stalled reply keeps the download unfinished for long enough to kill
    // the tool partway through.
    const std::string body = big(8 << 20, 'K');
    standin::route_static(*server, "/slow", faulty(body, Fault::stall, 60000ms));
    for (bool had_old : {true, false}) {
        SCOPED_TRACE(had_old ? "old target" : "no target");
        const fs::path target = dir / (had_old ? "old" : "new") / "client.jar";
        if (had_old) put(target, "old client");
        fs::create_directories(target.parent_path());
        runtime::Spec spec;
        spec.program = FETCH_TOOL;
        spec.args = {standin::test_ca().cert_file, url("/slow"), target.string(), sha1(body)};
        spec.out = runtime::Stream::null;
        // The download runs in its own process so it can be killed outright; its output is
        // discarded.
        auto child = runtime::spawn_process(spec);
        ASSERT_TRUE(child) << child.error().message;
        const fs::path part = install::part_path(target);
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        std::error_code ec;
        // Polls every 20 ms, for at most 60 s, until the part file holds half the body, so the
        // kill lands mid-write.
        while (fs::file_size(part, ec) < body.size() / 2 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(20ms);
        ASSERT_GE(fs::file_size(part, ec), body.size() / 2) << "the download never reached its stall";
        runtime::kill(*child);
        ASSERT_TRUE(runtime::wait(*child));
        if (had_old) EXPECT_EQ(slurp(target), "old client");
        else EXPECT_FALSE(fs::exists(target));
    }
    // The next run overwrites the left-over ".part" file and finishes.
    standin::route_static(*server, "/slow", ok(body));
    // This in-process fetch reuses the 'old' folder, where the killed run left its part file
    // behind.
    auto r = install::fetch(client, url("/slow"), dir / "old" / "client.jar", sha1(body));
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(slurp(dir / "old" / "client.jar"), body);
    EXPECT_EQ(listing(dir / "old"), std::set<std::string>{"client.jar"});
}

// A list cut off by the end of its process keeps every file that was finished a while before:
// the next run fetches only the rest.
TEST_F(Site, KilledMidListKeepsTheFilesItFinished) {
    const std::size_t finished = 24, held = 24;  // more held than the list runs at once
    standin::route_static(*server, "/done/*", ok("done"));
    // Held paths never answer, so those items stay in flight until the kill.
    standin::route_static(*server, "/held/*", faulty("held", Fault::no_answer));
    std::vector<std::string> args = {standin::test_ca().cert_file, "--all"};
    std::vector<fs::path> targets;
    // The first 24 targets are done/0 to done/23 and the rest held/24 to held/47, each in its own
    // folder; no digests are passed.
    for (std::size_t i = 0; i < finished + held; ++i) {
        const bool first = i < finished;
        const std::string name = (first ? "done/" : "held/") + std::to_string(i);
        targets.push_back(dir / name / "file.jar");
        args.push_back(url("/" + name));
        args.push_back(targets.back().string());
    }
    runtime::Spec spec;
    spec.program = FETCH_TOOL;
    spec.args = args;
    spec.out = runtime::Stream::null;
    auto child = runtime::spawn_process(spec);
    ASSERT_TRUE(child) << child.error().message;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    auto placed = [&] {
        std::size_t n = 0;
        for (std::size_t i = 0; i < finished; ++i) n += fs::exists(targets[i]);
        return n;
    };
    while (placed() < finished && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
    const std::size_t before_kill = placed();
    runtime::kill(*child);
    ASSERT_TRUE(runtime::wait(*child));
    ASSERT_EQ(before_kill, finished) << "the finished files never reached their names while the list ran";

    standin::route_static(*server, "/held/*", ok("held"));
    standin::clear_log(*server);
    // The second run uses the same arguments; with no digest, a target already present is kept
    // without a request.
    auto again = runtime::run_captured(spec);
    ASSERT_TRUE(again && again->exit.ok()) << (again ? again->out + again->err : again.error().message);
    std::multiset<std::string> asked;
    for (const auto& seen : standin::log(*server)) asked.insert(seen.path);
    std::multiset<std::string> rest;
    for (std::size_t i = finished; i < finished + held; ++i) rest.insert("/held/" + std::to_string(i));
    // A multiset, so a held path asked twice, or any done path asked at all, fails the comparison.
    EXPECT_EQ(asked, rest);
    for (std::size_t i = 0; i < targets.size(); ++i) {
        EXPECT_EQ(slurp(targets[i]), i < finished ? "done" : "held") << targets[i];
        EXPECT_EQ(listing(targets[i].parent_path()), std::set<std::string>{"file.jar"}) << targets[i];
    }
}

// The small files written whole (location.txt, the launcher profiles, the managed mod list)
// reach the disk before their rename as well: after a power cut they are never found empty.
TEST_F(Site, AtomicWritesReachTheDiskBeforeTheirRename) {
    const std::string d = (dir / "atomic").string();
    fs::create_directories(d);
    std::vector<std::string> flushes;
    for (auto& call : traced({"--write", d + "/location.txt", "/games/kam"}))
        if (!call.starts_with("close(")) flushes.push_back(call);
    // Here the part name is the whole file name plus '.part', and no folder flush follows the
    // rename.
    EXPECT_EQ(flushes, (std::vector<std::string>{"fsync(" + d + "/location.txt.part)",
                                                 "rename(" + d + "/location.txt.part " + d + "/location.txt)"}));
    EXPECT_EQ(slurp(dir / "atomic" / "location.txt"), "/games/kam");
}

struct Call {
    // One progress callback's arguments; == is defaulted so recorded and expected vectors compare
    // directly, and << prints a Call in failure messages.
    std::string stage;
    std::uint64_t done, total;
    bool downloading;
    bool operator==(const Call&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Call& c) {
    return o << c.stage << " " << c.done << "/" << c.total << (c.downloading ? " downloading" : "");
}

struct Recorder {
    std::mutex m;
    std::vector<Call> calls;
    std::set<std::thread::id> threads;
    // The callback captures this, so the Recorder must outlive the list that calls it; the mutex
    // guards both containers in case calls come from several threads.
    install::Progress progress() {
        return [this](const std::string& stage, std::uint64_t done, std::uint64_t total, bool d) {
            std::lock_guard l(m);
            calls.push_back({stage, done, total, d});
            threads.insert(std::this_thread::get_id());
        };
    }
};

TEST_F(Site, ProgressTable) {
    const std::string a = "aaa", b = "bbb", c = "ccc";
    standin::route_static(*server, "/a", ok(a));
    standin::route_static(*server, "/b", ok(b));
    standin::route_static(*server, "/c", ok(c, 500ms));  // finishes last
    // Builds an Item whose url and target share the name, with the body's digest.
    auto item = [&](const char* name, const std::string& body) {
        return install::Item{url(std::string("/") + name), dir / name, sha1(body)};
    };
    struct Row {
        const char* what;
        std::vector<std::string> present;
        std::vector<install::Item> items;
        std::vector<Call> calls;
        std::size_t requests;
    };
    // Each row gives the exact callback sequence: first (stage, 0, total, false), then one call
    // per item counted. In 'only the last finished downloads', c is listed first but counts last
    // and only its call is flagged; in 'one target named twice', one request serves both entries
    // and both calls are flagged.
    const Row rows[] = {
        {"empty list", {}, {}, {{"assets", 0, 0, false}}, 0},
        {"all in place",
         {"a", "b", "c"},
         {item("a", a), item("b", b), item("c", c)},
         {{"assets", 0, 3, false}, {"assets", 1, 3, false}, {"assets", 2, 3, false}, {"assets", 3, 3, false}},
         0},
        {"only the last finished downloads",
         {"a", "b"},
         {item("c", c), item("a", a), item("b", b)},
         {{"assets", 0, 3, false}, {"assets", 1, 3, false}, {"assets", 2, 3, false}, {"assets", 3, 3, true}},
         1},
        {"one target named twice",
         {},
         {item("c", c), item("c", c)},
         {{"assets", 0, 2, false}, {"assets", 1, 2, true}, {"assets", 2, 2, true}},
         1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Each row starts from an empty folder holding only its present files, and from a cleared
        // request log.
        fs::remove_all(dir);
        fs::create_directories(dir);
        const std::map<std::string, std::string> bodies = {{"a", a}, {"b", b}, {"c", c}};
        for (const auto& name : row.present) put(dir / name, bodies.at(name));
        standin::clear_log(*server);
        Recorder rec;
        auto r = install::fetch_all(client, row.items, "assets", rec.progress());
        ASSERT_TRUE(r) << r.error().message;
        EXPECT_EQ(rec.calls, row.calls);
        EXPECT_EQ(rec.threads, std::set{std::this_thread::get_id()});
        EXPECT_EQ(standin::log(*server).size(), row.requests);
    }
}

TEST_F(Site, FirstFailureStopsTheListAndNothingIsWrittenAfter) {
    standin::route_static(*server, "/missing", status(404));
    // The slow replies are held until the list has answered, then let go.
    struct Gate {
        // open lets held replies go; entered and answered count handler calls, so the test can
        // wait until each held reply went out.
        std::atomic<bool> open{false};
        std::atomic<int> entered{0}, answered{0};
    };
    auto gate = std::make_shared<Gate>();
    standin::route(*server, "GET", "/slow*", [gate](const standin::Seen&) {
        ++gate->entered;
        // Let go after a while anyway: a list that waits for them then fails below, not hangs.
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (!gate->open && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(5ms);
        ++gate->answered;
        return ok("late");
    });
    // Opens the gate on every way out of the test, a failed ASSERT included, so no handler stays
    // held for its full 10 s.
    struct Release {
        Gate& g;
        ~Release() { g.open = true; }
    } release{*gate};
    std::vector<install::Item> items;
    for (int i = 0; i < 40; ++i)
        items.push_back({url("/slow" + std::to_string(i)), dir / ("s" + std::to_string(i)), sha1("late")});
    // /missing is the fourth of 41 items.
    items.insert(items.begin() + 3, {url("/missing"), dir / "m.jar", sha1("x")});
    fs::create_directories(dir);

    Recorder rec;
    auto r = install::fetch_all(client, items, "libraries", rec.progress());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, http::status_error_text(404, url("/missing")));
    EXPECT_EQ(rec.calls, (std::vector<Call>{{"libraries", 0, 41, false}}));
    const auto after_answer = listing(dir);
    // The streamed name is built only when the check fails, that is, when the set is not empty.
    EXPECT_TRUE(after_answer.empty()) << *after_answer.begin();

    // Items that never got a permit were never asked for; the cancelled ones never land.
    std::size_t slow = 0;
    for (const auto& s : standin::log(*server)) slow += s.path.starts_with("/slow");
    // Caps how many slow requests reached the server: items after the failure must not be started,
    // so most of the 40 are never asked.
    EXPECT_LE(slow, 15u);
    // Every held reply goes out, then one more download through the same client lands: only
    // that one is new.
    gate->open = true;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (gate->answered < gate->entered && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    ASSERT_EQ(gate->answered.load(), gate->entered.load()) << "the held replies never went out";
    // A download that lands after every held reply went out shows the client still works, and the
    // listing then shows whether any cancelled item wrote its file late.
    standin::route_static(*server, "/after", ok("after"));
    auto later = install::fetch(client, url("/after"), dir / "after", sha1("after"));
    ASSERT_TRUE(later) << later.error().message;
    auto expected = after_answer;
    expected.insert("after");
    EXPECT_EQ(listing(dir), expected);
}

// A finished file that cannot be put in place (its target is a folder) fails the list with the
// rename's error at once, while another item is still downloading: the file never counts, and
// nothing counts after it.
TEST_F(Site, AFailedPlacementFailsTheList) {
    struct Row {
        const char* what;
        std::function<void(const fs::path&)> make;  // the target, before the list
    };
    // Both rows leave a folder at the target name, so placing the finished file fails with EISDIR,
    // whose system text is the expected message.
    const Row rows[] = {
        {"a folder with an entry", [](const fs::path& p) { put(p / "keep", "kept"); }},
        {"an empty read-only folder",
         [](const fs::path& p) {
             fs::create_directories(p);
             fs::permissions(p, fs::perms::owner_read | fs::perms::owner_exec);
         }},
    };
    standin::route_static(*server, "/placed", ok("placed"));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        fs::remove_all(dir);
        fs::create_directories(dir);
        row.make(dir / "target.jar");
        // The other item's reply is held until the list has answered (or for 10 s at most).
        auto open = std::make_shared<std::atomic<bool>>(false);
        auto asked = std::make_shared<std::atomic<int>>(0);
        // Counts the request and holds it until open is set or 10 s pass.
        standin::route(*server, "GET", "/held", [open, asked](const standin::Seen&) {
            ++*asked;
            const auto end = std::chrono::steady_clock::now() + 10s;
            while (!*open && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(5ms);
            return ok("held");
        });
        struct Release {
            std::atomic<bool>& open;
            ~Release() { open = true; }
        } release{*open};
        Recorder rec;
        auto r = install::fetch_all(
            client,
            {{url("/placed"), dir / "target.jar", sha1("placed")}, {url("/held"), dir / "held.jar", sha1("held")}},
            "mods", rec.progress());
        // Read before opening the gate: true means fetch_all answered while /held was still held.
        const bool held_then = !*open;
        *open = true;
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message, std::strerror(EISDIR));
        EXPECT_EQ(asked->load(), 1);
        EXPECT_TRUE(held_then);
        EXPECT_EQ(rec.calls, (std::vector<Call>{{"mods", 0, 2, false}}));
        EXPECT_TRUE(fs::is_directory(dir / "target.jar"));
        EXPECT_FALSE(fs::exists(dir / "held.jar"));
        // Gives the owner full rights back before the next row's remove_all and the fixture's
        // cleanup.
        fs::permissions(dir / "target.jar", fs::perms::owner_all);
    }
}

TEST_F(Site, SixteenAtOnceOverReusedConnections) {
    std::atomic<int> running{0}, peak{0};
    // Counts the requests in progress and keeps the highest count seen; each is held 150 ms so
    // that concurrent ones overlap.
    standin::route(*server, "GET", "/obj/*", [&](const standin::Seen&) {
        int now = ++running;
        // compare_exchange_weak reloads p on failure, so the loop ends once now was stored or peak
        // already holds now or more.
        for (int p = peak.load(); now > p && !peak.compare_exchange_weak(p, now);) {}
        std::this_thread::sleep_for(150ms);
        --running;
        return ok("object");
    });
    std::vector<install::Item> items;
    for (int i = 0; i < 200; ++i)
        items.push_back({url("/obj/" + std::to_string(i)), dir / "objects" / std::to_string(i), sha1("object")});
    Recorder rec;
    auto r = install::fetch_all(client, items, "assets", rec.progress());
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(peak.load(), 16);
    EXPECT_EQ(standin::log(*server).size(), 200u);
    // At most 16 connections for 200 requests, so connections were reused.
    EXPECT_LE(standin::connections(*server), 16);
    // One opening call plus one per item, the last 200/200 flagged as downloading.
    ASSERT_EQ(rec.calls.size(), 201u);
    EXPECT_EQ(rec.calls.back(), (Call{"assets", 200, 200, true}));
    EXPECT_EQ(listing(dir / "objects").size(), 200u);
}

}  // namespace
