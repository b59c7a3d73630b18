// Request bodies, status texts and JSON replies.
#include <cstdio>

#include "platform/http/client.hpp"

namespace http {

namespace {

std::string dump(const nlohmann::json& j) {
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

// Any code not listed, including 0 when no reply was read, gets the placeholder text, which
// status_error_text then quotes.
std::string_view reason_phrase(long status) {
    switch (status) {
    case 100:
        return "Continue";
    case 101:
        return "Switching Protocols";
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 202:
        return "Accepted";
    case 203:
        return "Non Authoritative Information";
    case 204:
        return "No Content";
    case 205:
        return "Reset Content";
    case 206:
        return "Partial Content";
    case 300:
        return "Multiple Choices";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 304:
        return "Not Modified";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 402:
        return "Payment Required";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 406:
        return "Not Acceptable";
    case 407:
        return "Proxy Authentication Required";
    case 408:
        return "Request Timeout";
    case 409:
        return "Conflict";
    case 410:
        return "Gone";
    case 411:
        return "Length Required";
    case 412:
        return "Precondition Failed";
    case 413:
        return "Payload Too Large";
    case 414:
        return "URI Too Long";
    case 415:
        return "Unsupported Media Type";
    case 416:
        return "Range Not Satisfiable";
    case 417:
        return "Expectation Failed";
    case 418:
        return "I'm a teapot";
    case 421:
        return "Misdirected Request";
    case 422:
        return "Unprocessable Entity";
    case 423:
        return "Locked";
    case 424:
        return "Failed Dependency";
    case 426:
        return "Upgrade Required";
    case 428:
        return "Precondition Required";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 451:
        return "Unavailable For Legal Reasons";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    case 505:
        return "HTTP Version Not Supported";
    case 506:
        return "Variant Also Negotiates";
    case 507:
        return "Insufficient Storage";
    case 508:
        return "Loop Detected";
    case 510:
        return "Not Extended";
    case 511:
        return "Network Authentication Required";
    default:
        return "<unknown status code>";
    }
}

// The body goes through dump, so it is always valid JSON text even when its strings hold bad
// UTF-8. The content-type header is appended before any headers the caller adds later.
Request json_request(std::string method, std::string url, const nlohmann::json& body) {
    Request r;
    r.method = std::move(method);
    r.url = std::move(url);
    r.headers.push_back({"content-type", "application/json"});
    r.body = dump(body);
    return r;
}

// Form encoding: letters, digits, '-', '.', '_' and '*' pass through, a space becomes '+', and
// every other byte becomes %XX. A multi-byte UTF-8 character is encoded byte by byte, e.g. {"a
// b","é"} gives "a+b=%C3%A9". An empty list gives an empty string.
std::string form_encode(const std::vector<std::pair<std::string, std::string>>& fields) {
    auto enc = [](std::string& out, std::string_view s) {
        static const char* hex = "0123456789ABCDEF";
        for (unsigned char c : s) {
            if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
                c == '_' || c == '*') {
                out += static_cast<char>(c);
            } else if (c == ' ') {
                out += '+';
            } else {
                out += '%';
                // High nibble first, then low: '&' (0x26) becomes "%26", and '=' (0x3D) becomes
                // "%3D", so neither can split a pair.
                out += hex[c >> 4];
                out += hex[c & 15];
            }
        }
    };
    std::string out;
    for (auto& [k, v] : fields) {
        // The separator goes only between pairs, so there is never a leading or trailing '&'.
        if (!out.empty()) out += '&';
        enc(out, k);
        out += '=';
        enc(out, v);
    }
    return out;
}

Request form_request(std::string url, const std::vector<std::pair<std::string, std::string>>& fields) {
    Request r;
    r.method = "POST";
    r.url = std::move(url);
    r.headers.push_back({"content-type", "application/x-www-form-urlencoded"});
    r.body = form_encode(fields);
    return r;
}

// Only 4xx and 5xx are named as client or server errors; anything else reads "error". For example,
// 302 gives "HTTP status error (302 Found) for url (u)", and 600 ends in the unknown-code text.
std::string status_error_text(long status, std::string_view url) {
    std::string_view kind = status >= 400 && status < 500   ? "client error"
                            : status >= 500 && status < 600 ? "server error"
                                                            : "error";
    return "HTTP status " + std::string(kind) + " (" + std::to_string(status) + " " +
           std::string(reason_phrase(status)) + ") for url (" + std::string(url) + ")";
}

// Inclusive range, so 1xx and 3xx are neither success nor error here.
bool is_success(long status) {
    return status >= 200 && status <= 299;
}

bool is_error_status(long status) {
    return status >= 400 && status <= 599;
}

std::optional<nlohmann::json> parse_json(std::string_view text) {
    // Depth is checked before parsing so the parser never has to descend into a text nested beyond
    // max_json_depth.
    if (json_nested_too_deep(text)) return std::nullopt;
    // With exceptions off, bad input yields a discarded value instead of throwing. That value is
    // mapped to none.
    auto parsed = nlohmann::json::parse(text, nullptr, false);
    if (parsed.is_discarded()) return std::nullopt;
    return parsed;
}

// Same depth limit as parse_json, but failures become error texts. Every message is built from
// fixed words and numbers only, never from the body.
Result<nlohmann::json> json_body(const Response& response) {
    if (json_nested_too_deep(response.body))
        return fail("error decoding response body: nested more than " + std::to_string(max_json_depth) +
                    " levels deep");
    try {
        // Parsing with exceptions on, so the parse_error's byte offset can be reported.
        return nlohmann::json::parse(response.body);
    } catch (const nlohmann::json::parse_error& e) {
        // The reader's own text quotes the bytes it stopped at.
        return fail("error decoding response body: parse error at byte " + std::to_string(e.byte));
    } catch (const nlohmann::json::exception&) {
        // Any other library exception gets the same fixed text, with no detail from the body.
        return fail("error decoding response body: not JSON");
    }
}

}  // namespace http
