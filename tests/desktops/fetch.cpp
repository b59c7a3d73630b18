// fetch URL: one GET through the program's own HTTP client, trusting what the shipped program
// trusts (the system store alone); prints the status, or the client's error and exits 1.
#include <cstdio>

#include "platform/http/client.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fetch URL\n");
        return 2;
    }
    auto client = http::make_client({"KaM-Launcher-fetch", ""});
    if (!client) {
        std::fprintf(stderr, "fetch: %s\n", client.error().message.c_str());
        return 1;
    }
    http::Request request;
    request.url = argv[1];
    auto reply = http::send(*client, request);
    if (!reply) {
        std::fprintf(stderr, "fetch: %s\n", reply.error().message.c_str());
        return 1;
    }
    std::printf("%ld\n", reply->status);
    return 0;
}
