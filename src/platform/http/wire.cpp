// HTTP/1.1 framing for connections opened ahead.
#include "platform/http/wire.hpp"
#include "platform/http/exchange.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <charconv>

namespace http::wire {
namespace {

// A head larger than this is no reply we asked for.
constexpr std::size_t max_head = 256u << 10;

// Only the header's name is lower-cased, so `name` must already be lower case.
bool named(const Header& h, std::string_view name) {
    return lower(h.name) == name;
}

bool has_header(const std::vector<Header>& headers, std::string_view name) {
    return std::ranges::any_of(headers, [&](const Header& h) { return named(h, name); });
}

// Names in r.headers are already lower case from header_field. The first header of that name wins.
const std::string* header(const Reader& r, std::string_view name) {
    for (auto& [n, v] : r.headers)
        if (n == name) return &v;
    return nullptr;
}

// The comma-separated tokens of every header of that name, lower case.
std::vector<std::string> tokens(const Reader& r, std::string_view name) {
    // For example, "Transfer-Encoding: gzip, chunked" gives {"gzip", "chunked"}. Empty items
    // between commas are skipped.
    std::vector<std::string> out;
    for (auto& [n, v] : r.headers) {
        if (n != name) continue;
        std::string_view rest = v;
        while (!rest.empty()) {
            auto comma = rest.find(',');
            auto t = trim(rest.substr(0, comma));
            if (!t.empty()) out.push_back(lower(t));
            rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        }
    }
    return out;
}

// Records the reason and parks the reader at done.
Step fail(Reader& r, std::string why) {
    r.error = std::move(why);
    r.at = Reader::At::done;
    return Step::failed;
}

bool parse_status_line(Reader& r, std::string_view line) {
    // "HTTP/1.1 200 OK"; the reason may be empty or missing.
    if (!line.starts_with("HTTP/1.") || line.size() < 12 || line[8] != ' ') return false;
    if (line[7] != '0' && line[7] != '1') return false;
    long status = 0;
    auto digits = line.substr(9, 3);
    auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), status);
    // The end pointer must be three digits on: in "HTTP/1.1 20 OK" from_chars stops after "20", so
    // the line is rejected. After the status, only a space may follow.
    if (ec != std::errc() || p != digits.data() + 3 || (line.size() > 12 && line[12] != ' ')) return false;
    r.status = status;
    r.http11 = line[7] == '1';
    return true;
}

// The head is in: how the body is framed.
Step body_begins(Reader& r) {
    // An interim 1xx reply's headers are dropped, and parsing starts over at the next status line.
    // A 101 fails instead, since the connection would stop speaking HTTP.
    if (r.status >= 100 && r.status < 200) {  // an interim reply; the real one follows
        if (r.status == 101) return fail(r, "unexpected protocol switch in the reply");
        r.headers.clear();
        r.at = Reader::At::status_line;
        return Step::more;
    }
    auto conn = tokens(r, "connection");
    // Only an HTTP/1.1 reply without a "close" token keeps the connection; an HTTP/1.0 reply never
    // does.
    r.keep_alive = r.http11 && std::ranges::find(conn, "close") == conn.end();
    // Replies to HEAD, and 204 and 304 replies, end with the head, whatever their length headers
    // say.
    if (r.head_request || r.status == 204 || r.status == 304) {
        r.at = Reader::At::done;
        return Step::done;
    }
    if (header(r, "transfer-encoding")) {
        auto te = tokens(r, "transfer-encoding");
        // Chunked framing counts only as the last coding; any other coding ends the body at the
        // close.
        if (!te.empty() && te.back() == "chunked") {
            r.at = Reader::At::chunk_size;
            return Step::more;
        }
        r.keep_alive = false;  // any other coding runs to the close
        r.at = Reader::At::to_close;
        return Step::more;
    }
    std::optional<std::uint64_t> length;
    // Repeated lengths must agree: "5, 5" is taken, "5, 6" fails. from_chars takes no sign, so
    // "+5" fails too.
    for (auto& t : tokens(r, "content-length")) {
        std::uint64_t n = 0;
        auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
        if (ec != std::errc() || p != t.data() + t.size() || (length && *length != n))
            return fail(r, "invalid Content-Length in the reply");
        length = n;
    }
    // With no length, the body runs until the peer closes, so the connection cannot carry another
    // request.
    if (!length) {
        r.keep_alive = false;
        r.at = Reader::At::to_close;
        return Step::more;
    }
    if (*length > r.max_body) {
        r.too_large = true;
        return fail(r, "reply body too large");
    }
    r.remaining = *length;
    // A zero length ends the reply at the head.
    r.at = r.remaining ? Reader::At::body_length : Reader::At::done;
    return r.remaining ? Step::more : Step::done;
}

Step take_body(Reader& r, std::string_view bytes) {
    // The room left is max_body minus what is held, kept from going below zero. With max_body 100
    // and 90 held, 10 bytes fit and 11 fail.
    if (bytes.size() > r.max_body - std::min(r.max_body, r.body.size())) {
        r.too_large = true;
        return fail(r, "reply body too large");
    }
    r.body.append(bytes);
    return Step::more;
}

// A line of the head, a chunk size or a trailer; the line without its end.
Step take_line(Reader& r, std::string_view line) {
    using At = Reader::At;
    switch (r.at) {
    case At::status_line:
        if (!parse_status_line(r, line)) return fail(r, "invalid reply status line");
        r.at = At::header;
        return Step::more;
    case At::header:
        if (line.empty()) return body_begins(r);
        // A folded line is joined to the last header's value with a single space.
        if (line.front() == ' ' || line.front() == '\t') {  // a folded line continues the last header
            if (r.headers.empty()) return fail(r, "invalid reply header");
            r.headers.back().second += " " + std::string(trim(line));
            return Step::more;
        }
        if (auto field = header_field(line)) {
            r.headers.push_back(std::move(*field));
            return Step::more;
        }
        return fail(r, "invalid reply header");
    case At::chunk_size: {
        // Chunk extensions after ';' are dropped. At most 15 hex digits (60 bits) keep the size
        // from overflowing.
        auto hex = trim(line.substr(0, line.find(';')));
        std::uint64_t n = 0;
        auto [p, ec] = std::from_chars(hex.data(), hex.data() + hex.size(), n, 16);
        if (hex.empty() || hex.size() > 15 || ec != std::errc() || p != hex.data() + hex.size())
            return fail(r, "invalid chunk size in the reply");
        // A chunk that cannot fit is refused from its size alone, before any of its data arrives.
        if (n > r.max_body - std::min(r.max_body, r.body.size())) {
            r.too_large = true;
            return fail(r, "reply body too large");
        }
        r.remaining = n;
        // A zero-size chunk is the last one, and trailer lines follow it.
        r.at = n ? At::chunk_data : At::trailer;
        return Step::more;
    }
    case At::chunk_end:
        if (!line.empty()) return fail(r, "invalid chunk end in the reply");
        r.at = At::chunk_size;
        return Step::more;
    case At::trailer:
        // Trailer lines are skipped up to the empty line that ends the reply.
        if (!line.empty()) return Step::more;  // trailers are not kept
        r.at = At::done;
        return Step::done;
    default:
        // The states that carry data are handled in feed and never reach here.
        return fail(r, "reply parser out of step");
    }
}

}  // namespace

std::optional<Target> target_of(const std::string& url) {
    CURLU* u = curl_url();
    std::optional<Target> out;
    char *host = nullptr, *port = nullptr, *path = nullptr, *query = nullptr;
    // Host, port and path must all be read; the query is optional.
    if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_PATH, &path, 0) == CURLUE_OK) {
        Target t;
        t.host = host;
        if (std::string_view(port) != "443") t.host += std::string(":") + port;
        t.path = path;
        if (curl_url_get(u, CURLUPART_QUERY, &query, 0) == CURLUE_OK && query) t.path += std::string("?") + query;
        out = std::move(t);
    }
    curl_free(host);
    curl_free(port);
    curl_free(path);
    curl_free(query);
    curl_url_cleanup(u);
    return out;
}

std::string request_bytes(const std::string& method, const Target& target, const std::string& user_agent,
                          const std::vector<Header>& headers, const std::string* body) {
    std::string out = method + " " + target.path + " HTTP/1.1\r\n";
    // A Host header from the caller replaces the built one, keeps the caller's spelling, and stays
    // second in the head.
    auto own_host = std::ranges::find_if(headers, [](const Header& h) { return named(h, "host"); });
    out += own_host != headers.end() ? own_host->name + ": " + own_host->value + "\r\n"
                                     : "Host: " + target.host + "\r\n";
    if (!user_agent.empty() && !has_header(headers, "user-agent")) out += "User-Agent: " + user_agent + "\r\n";
    if (!has_header(headers, "accept")) out += "Accept: */*\r\n";
    for (auto& h : headers) {
        // Host was already written above.
        if (named(h, "host")) continue;
        out += h.value.empty() ? h.name + ":\r\n" : h.name + ": " + h.value + "\r\n";
    }
    // A Content-Length from the caller is sent as given; one is computed only when the caller sent
    // none.
    if (body && !has_header(headers, "content-length"))
        out += "Content-Length: " + std::to_string(body->size()) + "\r\n";
    out += "\r\n";
    if (body) out += *body;
    return out;
}

Step feed(Reader& r, std::string_view bytes) {
    using At = Reader::At;
    // Every byte is counted before parsing; closed uses this count to tell an empty reply apart.
    r.received += bytes.size();
    while (!bytes.empty()) {
        switch (r.at) {
        // Bytes after a complete reply mean the next reply cannot be lined up, so the connection
        // is not reused.
        case At::done:  // bytes after the reply: the connection is out of step
            r.keep_alive = false;
            return Step::done;
        case At::to_close:
            // In this state every byte is body, with no framing to find.
            return take_body(r, bytes);
        case At::body_length:
        case At::chunk_data: {
            // Takes only what the current length or chunk still needs; the rest goes round the
            // loop again.
            auto n = static_cast<std::size_t>(std::min<std::uint64_t>(r.remaining, bytes.size()));
            if (take_body(r, bytes.substr(0, n)) == Step::failed) return Step::failed;
            bytes.remove_prefix(n);
            r.remaining -= n;
            if (r.remaining == 0) {
                if (r.at == At::body_length) {
                    r.at = At::done;
                    // Bytes beyond the declared length mean the connection cannot be reused.
                    if (!bytes.empty()) r.keep_alive = false;
                    return Step::done;
                }
                r.at = At::chunk_end;
            }
            break;
        }
        default: {  // line by line
            auto nl = bytes.find('\n');
            const bool in_head = r.at == At::status_line || r.at == At::header;
            // `taken` includes the newline, so head_bytes counts the bytes as they arrived on the
            // wire.
            const auto taken = nl == std::string_view::npos ? bytes.size() : nl + 1;
            if (in_head) r.head_bytes += taken;
            // Checked before each append, so a line without a newline cannot grow `pending` past
            // max_head. The check applies to chunk-size and trailer lines too.
            if (r.pending.size() + taken > max_head) return fail(r, "reply head too large");
            if (nl == std::string_view::npos) {
                r.pending.append(bytes);
                return Step::more;
            }
            r.pending.append(bytes.substr(0, nl));
            bytes.remove_prefix(nl + 1);
            // Dropping a final CR lets both CRLF and bare LF end a line.
            if (!r.pending.empty() && r.pending.back() == '\r') r.pending.pop_back();
            std::string line = std::move(r.pending);
            // A moved-from string has no specified contents, so it is cleared before it gathers
            // the next line.
            r.pending.clear();
            // The whole head together may not pass max_head, even when each of its lines is short.
            if (in_head && r.head_bytes > max_head) return fail(r, "reply head too large");
            if (auto s = take_line(r, line); s != Step::more) {
                // A reply that ended with bytes still unread means the connection cannot be
                // reused.
                if (s == Step::done && !bytes.empty()) r.keep_alive = false;
                return s;
            }
        }
        }
    }
    // All bytes were used up; the reply is done only if the last one completed it.
    return r.at == At::done ? Step::done : Step::more;
}

Step closed(Reader& r) {
    using At = Reader::At;
    // A closed connection never carries another request.
    r.keep_alive = false;
    switch (r.at) {
    case At::done:
    // A body that runs to the close is complete once the peer closes.
    case At::to_close:
        r.at = At::done;
        return Step::done;
    case At::body_length:
        return fail(r, "transfer closed with " + std::to_string(r.remaining) + " bytes remaining to read");
    case At::status_line:
        // A close before any byte at all gets its own message. A close partway through a head or a
        // chunk falls through to the general one.
        if (r.received == 0) return fail(r, "Empty reply from server");
        [[fallthrough]];
    default:
        return fail(r, "transfer closed with outstanding read data remaining");
    }
}

}  // namespace http::wire
