/*
 * Both helpers send one GET with only the URL set and fail on a transport error or an error status
 * before the body is returned as text or parsed as JSON.
 */
#include "install/downloads/get.hpp"

namespace install {
namespace {

Result<http::Response> get_ok(const http::Client& client, const std::string& url) {
    http::Request req;
    req.url = url;
    auto res = TRY(http::send(client, req));
    // An error reply's body is dropped; the failure holds only the status text naming the URL.
    if (http::is_error_status(res.status)) return fail(http::status_error_text(res.status, url));
    return res;
}

}  // namespace

Result<std::string> get_text(const http::Client& client, const std::string& url) {
    auto res = TRY(get_ok(client, url));
    return std::move(res.body);
}

Result<nlohmann::json> get_json(const http::Client& client, const std::string& url) {
    auto res = TRY(get_ok(client, url));
    return http::json_body(res);
}

}  // namespace install
