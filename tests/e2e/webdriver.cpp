/*
 * Drives WebKitWebDriver over HTTP on 127.0.0.1. start_driver spawns the driver and waits for
 * /status, new_session opens a session whose browser is the given program, and end deletes the
 * session, waits for the browser processes to go, then kills and reaps the driver. Every request
 * goes through call, which unwraps the reply's "value" or returns an {"error", "message"} object,
 * and command, which prefixes the session path, so session commands need new_session to have set
 * Driver::session first. proc_stat and children read /proc to find the browser among the driver's
 * child processes.
 */
#include "e2e/webdriver.hpp"

#include "support/closed_origin.hpp"

#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

#include <cstdlib>
#include <fstream>
#include <thread>

#include <openssl/evp.h>

namespace webdriver {
namespace {

using namespace std::chrono_literals;

// A null body is posted as "{}"; GET and DELETE send none. A reply without "value" yields null
// json, and a failed connection or a non-object reply yields an error object instead of throwing,
// so callers test the shape of the result.
json call(int port, const std::string& method, const std::string& path, const json& body,
          std::chrono::seconds limit = 120s) {
    httplib::Client c("127.0.0.1", port);
    c.set_read_timeout(limit);
    c.set_write_timeout(limit);
    const auto text = body.is_null() ? std::string("{}") : body.dump();
    httplib::Result r = method == "GET"      ? c.Get(path)
                        : method == "DELETE" ? c.Delete(path)
                                             : c.Post(path, text, "application/json");
    if (!r) return {{"error", "no connection"}, {"message", httplib::to_string(r.error())}};
    auto reply = json::parse(r->body, nullptr, false);
    if (reply.is_discarded() || !reply.is_object()) return {{"error", "bad reply"}, {"message", r->body}};
    return reply.value("value", json());
}

}  // namespace

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(200ms);
    }
    // One last check after the deadline, so done runs at least once even with a zero limit.
    return done();
}

std::optional<Driver> start_driver(std::string* error) {
    Driver d;
    d.port = free_port();
    // KAM_E2E_VERBOSE=1 shows what the driver and the program print.
    const auto out = std::getenv("KAM_E2E_VERBOSE") ? runtime::Stream::inherit : runtime::Stream::null;
    runtime::Spec spec{"WebKitWebDriver", {"--port=" + std::to_string(d.port)}, {}, out, out};
    auto child = runtime::spawn_process(spec);
    if (!child) {
        *error = "WebKitWebDriver did not start: " + child.error().message;
        return std::nullopt;
    }
    d.process = *child;
    // Each probe waits at most 2s; an error object has no "ready" and counts as not ready. error
    // must be non-null on every failure path.
    if (!wait_until([&] { return call(d.port, "GET", "/status", nullptr, 2s).value("ready", false); }, 30s)) {
        *error = "WebKitWebDriver never answered /status";
        runtime::kill(d.process);
        (void)runtime::wait(d.process);  // reaped only: its exit after our kill tells nothing
        return std::nullopt;
    }
    return d;
}

bool new_session(Driver& d, const std::string& program, const std::vector<std::string>& args, std::string* error) {
    json caps = {
        {"capabilities", {{"alwaysMatch", {{"webkitgtk:browserOptions", {{"binary", program}, {"args", args}}}}}}}};
    auto v = call(d.port, "POST", "/session", caps);
    // Any reply lacking sessionId, error objects included, leaves d.session empty.
    if (!v.is_object() || !v.contains("sessionId")) {
        *error = "no session: " + v.dump();
        return false;
    }
    d.session = v["sessionId"];
    return true;
}

std::optional<ProcStat> proc_stat(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return std::nullopt;
    // pid (comm) state ppid ...: comm may hold blanks, so read after its ")".
    const auto close = line.rfind(')');
    ProcStat out;
    long ppid = 0;
    if (close == std::string::npos || std::sscanf(line.c_str() + close + 1, " %c %ld", &out.state, &ppid) != 2)
        return std::nullopt;
    out.parent = static_cast<pid_t>(ppid);
    return out;
}

// The driver's children: the browser of its session.
std::vector<pid_t> children(pid_t parent) {
    std::vector<pid_t> out;
    std::error_code ec;
    // ec keeps an unreadable /proc from throwing; names starting with a digit are processes, and
    // one that vanishes between listing and reading just fails proc_stat.
    for (auto& e : std::filesystem::directory_iterator("/proc", ec)) {
        const auto name = e.path().filename().string();
        if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0]))) continue;
        const pid_t pid = static_cast<pid_t>(std::stol(name));
        if (auto st = proc_stat(pid); st && st->parent == parent) out.push_back(pid);
    }
    return out;
}

void end(Driver& d) {
    // Taken before the DELETE, while the session still runs and its browser is listed under the
    // driver.
    const auto browser = children(d.process.pid);
    if (!d.session.empty()) call(d.port, "DELETE", "/session/" + d.session, nullptr, 30s);
    d.session.clear();
    // The program quits once its window is closed; a later session of it needs it gone (a
    // second copy only hands over to the first).
    wait_until([&] { return std::ranges::none_of(browser, [](pid_t p) { return ::kill(p, 0) == 0; }); }, 30s);
    runtime::kill(d.process);
    (void)runtime::wait(d.process);  // reaped only: its exit after our kill tells nothing
}

json command(Driver& d, const std::string& method, const std::string& path, const json& body) {
    // A hidden window never paints, so a picture of it would wait for the longest limit.
    const auto limit = path == "/screenshot" ? 10s : 120s;
    return call(d.port, method, "/session/" + d.session + path, body, limit);
}

json script(Driver& d, const std::string& js, const json& args) {
    return command(d, "POST", "/execute/sync", {{"script", js}, {"args", args}});
}

std::optional<std::string> find(Driver& d, const std::string& css) {
    auto v = command(d, "POST", "/element", {{"using", "css selector"}, {"value", css}});
    // An element reference is an object with one member whose value is the id; an error object, an
    // empty object or a non-object yields nullopt.
    if (!v.is_object() || v.contains("error") || v.empty()) return std::nullopt;
    return v.begin().value().get<std::string>();
}

std::vector<std::string> find_all(Driver& d, const std::string& css) {
    auto v = command(d, "POST", "/elements", {{"using", "css selector"}, {"value", css}});
    std::vector<std::string> out;
    // An error reply is an object, not an array, so it gives an empty list.
    if (!v.is_array()) return out;
    for (auto& e : v)
        if (e.is_object() && !e.empty()) out.push_back(e.begin().value().get<std::string>());
    return out;
}

std::string text(Driver& d, const std::string& element) {
    auto v = command(d, "GET", "/element/" + element + "/text");
    return v.is_string() ? v.get<std::string>() : "";
}

bool click(Driver& d, const std::string& element) {
    auto v = command(d, "POST", "/element/" + element + "/click", json::object());
    // Anything but an error object counts as a click, a null value included.
    return !(v.is_object() && v.contains("error"));
}

bool screenshot(Driver& d, const std::filesystem::path& file) {
    auto v = command(d, "GET", "/screenshot");
    if (!v.is_string()) return false;
    const auto b64 = v.get<std::string>();
    // Decoded data is never longer than its base64 text, so this buffer is big enough.
    std::string bytes(b64.size(), '\0');
    int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                            reinterpret_cast<const unsigned char*>(b64.data()), static_cast<int>(b64.size()));
    if (n < 0) return false;
    // EVP_DecodeBlock counts the zero bytes the padding stands for: a final four-character group
    // ending in "==" gives three bytes of which one is real, so two are trimmed.
    bytes.resize(static_cast<std::size_t>(n) - (b64.ends_with("==") ? 2 : b64.ends_with("=") ? 1 : 0));
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
    return true;
}

}  // namespace webdriver
