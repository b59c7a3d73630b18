// The Discord IPC client. The socket's peer must be this same user (another user could
// otherwise pose as the desktop client); frames are size-bounded both ways; writes never
// raise SIGPIPE; every frame the client sends is read, so its side of the socket never fills.
#include "platform/discord_ipc/ipc.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace discord_ipc {
namespace {

using Clock = std::chrono::steady_clock;

std::string system_error(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

// Clamped at zero, so a passed deadline makes poll return at once and the caller reports a timeout
// rather than waiting forever on a negative value.
int remaining_ms(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Reads exactly n bytes before the deadline.
Result<void> read_exact(int fd, char* out, std::size_t n, Clock::time_point deadline) {
    // recv may return fewer bytes than asked, so the loop polls and reads until all n arrive.
    // Interrupted or would-block reads retry, and a zero-byte read means the peer closed.
    std::size_t got = 0;
    while (got < n) {
        pollfd p{fd, POLLIN, 0};
        int r = ::poll(&p, 1, remaining_ms(deadline));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return fail(system_error("poll"));
        if (r == 0) return fail("no answer from Discord");
        ssize_t k = ::recv(fd, out + got, n - got, 0);
        if (k < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (k < 0) return fail(system_error("read"));
        if (k == 0) return fail("Discord closed the connection");
        got += static_cast<std::size_t>(k);
    }
    return {};
}

// Byte-wise decoding gives the little-endian value on any host. For example, bytes 01 00 00 00
// give 1.
std::uint32_t load_le32(const unsigned char* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

void store_le32(char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<char>((v >> (8 * i)) & 0xff);
}

// A zero-timeout poll. It is also true on hangup, and then the following read_frame reports the
// closed connection.
bool pending(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
}

std::string close_reason(const Frame& f) {
    if (f.body.is_object() && f.body.contains("message") && f.body["message"].is_string())
        return "Discord closed the connection: " + f.body["message"].get<std::string>();
    return "Discord closed the connection";
}

// Handles a frame that is not the reply being waited for; fails when the connection is over.
Result<void> handle_other(int fd, const Frame& f) {
    // A ping is answered with a pong echoing its body; a close ends the connection with its
    // message, if any.
    if (f.op == Op::ping) return write_frame(fd, Op::pong, f.body);
    if (f.op == Op::close) return fail(close_reason(f));
    return {};  // events we did not subscribe to, pongs
}

// Reads what the desktop client sent meanwhile (pings among it), without waiting.
Result<void> drain(int fd) {
    // Called before each command, so pings that arrived since the last exchange get their pongs
    // and a close is noticed before writing.
    while (pending(fd)) {
        auto f = TRY(read_frame(fd, reply_limit));
        TRY(handle_other(fd, f));
    }
    return {};
}

// SO_PEERCRED gives the credentials of the process that created the listening socket. It is
// compared with this process's effective uid.
bool same_user(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred) return false;
    return cred.uid == ::geteuid();
}

Result<int> open_socket(const std::filesystem::path& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string& s = path.native();
    // sun_path needs room for the terminating NUL, so a path as long as the field is refused.
    if (s.size() >= sizeof addr.sun_path) return fail("socket path too long");
    std::memcpy(addr.sun_path, s.c_str(), s.size() + 1);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return fail(system_error("socket"));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        // The message is built before close, which could change errno.
        std::string e = system_error("connect");
        ::close(fd);
        return fail(e);
    }
    if (!same_user(fd)) {
        ::close(fd);
        return fail("the socket " + s + " is not served by this user");
    }
    return fd;
}

}  // namespace

Client& Client::operator=(Client&& o) noexcept {
    if (this != &o) {
        // The socket held so far is closed before taking the other's; the nonce counter travels
        // with it.
        if (fd >= 0) ::close(fd);
        fd = std::exchange(o.fd, -1);
        nonce = o.nonce;
    }
    return *this;
}

Client::~Client() {
    if (fd >= 0) ::close(fd);
}

Result<void> write_frame(int fd, Op op, const nlohmann::json& body) {
    // The replace handler turns invalid UTF-8 in strings into replacement characters instead of
    // throwing.
    std::string text = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // Only the JSON text is bounded; the 8-byte header comes on top.
    if (text.size() > max_frame) return fail("frame too large");
    std::string out(8, '\0');
    store_le32(out.data(), static_cast<std::uint32_t>(op));
    store_le32(out.data() + 4, static_cast<std::uint32_t>(text.size()));
    out += text;
    auto deadline = Clock::now() + reply_limit;
    std::size_t sent = 0;
    while (sent < out.size()) {
        // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE. MSG_DONTWAIT lets the one
        // deadline bound the whole frame, with poll waiting for room between partial sends.
        ssize_t k = ::send(fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (k < 0 && errno == EINTR) continue;
        if (k < 0 && errno == EAGAIN) {
            pollfd p{fd, POLLOUT, 0};
            // Covers both a poll error and the deadline passing.
            if (::poll(&p, 1, remaining_ms(deadline)) <= 0) return fail("Discord does not read");
            continue;
        }
        if (k < 0) return fail(system_error("write"));
        sent += static_cast<std::size_t>(k);
    }
    return {};
}

Result<Frame> read_frame(int fd, std::chrono::milliseconds limit) {
    auto deadline = Clock::now() + limit;
    unsigned char header[8];
    // Header and body share one deadline.
    TRY(read_exact(fd, reinterpret_cast<char*>(header), 8, deadline));
    std::uint32_t op = load_le32(header);
    std::uint32_t len = load_le32(header + 4);
    // Opcode and length are checked before anything is allocated. A header claiming 4 GiB is
    // refused instead of reserving that much.
    if (op > static_cast<std::uint32_t>(Op::pong)) return fail("unknown frame opcode");
    if (len > max_frame) return fail("frame too large");
    std::string text(len, '\0');
    TRY(read_exact(fd, text.data(), len, deadline));
    // Parsing without exceptions yields a discarded value on bad JSON.
    auto body = nlohmann::json::parse(text, nullptr, false);
    if (body.is_discarded()) return fail("frame is not JSON");
    return Frame{static_cast<Op>(op), std::move(body)};
}

std::vector<std::filesystem::path> socket_candidates() {
    std::filesystem::path base = "/tmp";
    // The first variable that is set and not empty is the base; each of the three subfolders then
    // gets ten names, 30 paths in all.
    for (const char* var : {"XDG_RUNTIME_DIR", "TMPDIR", "TMP", "TEMP"}) {
        const char* v = std::getenv(var);
        if (v && *v) {
            base = v;
            break;
        }
    }
    std::vector<std::filesystem::path> out;
    for (const char* sub : {"", "app/com.discordapp.Discord", "snap.discord"})
        for (int i = 0; i < 10; ++i) out.push_back(base / sub / ("discord-ipc-" + std::to_string(i)));
    return out;
}

Result<Client> connect(const std::string& app_id) {
    for (const auto& path : socket_candidates()) {
        auto fd = open_socket(path);
        // Only a socket that cannot be opened or fails the same-user check moves on. Once a socket
        // opens, any handshake failure ends connect with that error.
        if (!fd) continue;
        Client client(*fd);
        TRY(write_frame(client.fd, Op::handshake, {{"v", 1}, {"client_id", app_id}}));
        // One deadline bounds the whole handshake, however many pings or other frames come before
        // READY.
        auto deadline = Clock::now() + reply_limit;
        for (;;) {
            auto f = TRY(read_frame(client.fd, std::chrono::milliseconds(remaining_ms(deadline))));
            bool ready = f.op == Op::frame && f.body.is_object() && f.body.contains("evt") && f.body["evt"] == "READY";
            if (ready) return client;
            TRY(handle_other(client.fd, f));
        }
    }
    return fail("Discord is not running");
}

Result<void> set_activity(Client& client, const nlohmann::json& activity) {
    TRY(drain(client.fd));
    // Each command gets a fresh counter value as a string, and the reply is recognised by it.
    // Other frames read meanwhile are handled and skipped.
    std::string nonce = std::to_string(++client.nonce);
    nlohmann::json args = {{"pid", static_cast<std::int64_t>(::getpid())}};
    // A null activity leaves the key out, which asks the desktop client to clear it.
    if (!activity.is_null()) args["activity"] = activity;
    nlohmann::json body = {{"cmd", "SET_ACTIVITY"}, {"args", args}, {"nonce", nonce}};
    TRY(write_frame(client.fd, Op::frame, body));
    auto deadline = Clock::now() + reply_limit;
    for (;;) {
        auto f = TRY(read_frame(client.fd, std::chrono::milliseconds(remaining_ms(deadline))));
        bool reply = f.op == Op::frame && f.body.is_object() && f.body.contains("nonce") && f.body["nonce"] == nonce;
        if (!reply) {
            TRY(handle_other(client.fd, f));
            continue;
        }
        // A matched reply with evt ERROR fails, with data.message when it is a string and
        // "refused" otherwise.
        if (f.body.contains("evt") && f.body["evt"] == "ERROR") {
            const auto& data = f.body.contains("data") ? f.body["data"] : nlohmann::json();
            std::string message = data.is_object() && data.contains("message") && data["message"].is_string()
                                      ? data["message"].get<std::string>()
                                      : "refused";
            return fail("Discord refused the activity: " + message);
        }
        return {};
    }
}

}  // namespace discord_ipc
