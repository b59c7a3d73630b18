// A URL's origin, read with libcurl's URL parser.
#include "platform/http/origin.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>

namespace http {

std::optional<Origin> origin_of(const std::string& url) {
    CURLU* u = curl_url();
    std::optional<Origin> out;
    // Only a URL that curl's parser takes yields an origin; any other gives an empty optional.
    if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        char *scheme = nullptr, *host = nullptr, *port = nullptr;
        if (curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
            curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
            curl_url_get(u, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
            std::string h = host;
            // The host is lower-cased, so hosts that differ only in case compare equal.
            std::ranges::transform(h, h.begin(), [](unsigned char c) { return std::tolower(c); });
            out = Origin{scheme, h, port};
        }
        curl_free(scheme);
        curl_free(host);
        curl_free(port);
    }
    curl_url_cleanup(u);
    return out;
}

std::string origin_key(const std::string& url) {
    auto o = origin_of(url);
    return o ? o->scheme + "://" + o->host + ":" + o->port : std::string();
}

}  // namespace http
