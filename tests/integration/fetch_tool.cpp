// Runs one download in its own process, so a test can kill it part-way.
// Usage: fetch_tool CA_FILE URL TARGET [DIGEST]
#include <cstdio>

#include "install/download.hpp"

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    auto client = http::make_client({.user_agent = "fetch-tool", .ca_file = argv[1]});
    if (!client) return 3;
    std::optional<std::string> digest;
    if (argc > 4) digest = argv[4];
    auto r = install::fetch(*client, argv[2], argv[3], digest);
    std::printf("%s\n", r ? (*r ? "downloaded" : "present") : r.error().message.c_str());
    return r ? 0 : 1;
}
