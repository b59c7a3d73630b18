// Runs downloads in their own process, so a test can kill it part-way or trace its calls.
// Usage: fetch_tool CA_FILE URL TARGET [DIGEST]
//        fetch_tool CA_FILE --all URL TARGET [URL TARGET ...]   (one fetch_all, no digests;
//                                                                 "counted N" on stdout per item)
//        fetch_tool --write TARGET TEXT   (one write_atomic, no download)
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "install/downloads/fetch.hpp"
#include "install/downloads/files.hpp"

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    if (std::strcmp(argv[1], "--write") == 0) {
        auto r = install::write_atomic(argv[2], argv[3]);
        std::printf("%s\n", r ? "written" : r.error().message.c_str());
        return r ? 0 : 1;
    }
    auto client = http::make_client({.user_agent = "fetch-tool", .ca_file = argv[1]});
    if (!client) return 3;
    if (std::strcmp(argv[2], "--all") == 0) {
        std::vector<install::Item> items;
        for (int i = 3; i + 1 < argc; i += 2) items.push_back({argv[i], argv[i + 1], std::nullopt});
        auto r = install::fetch_all(*client, std::move(items), "files", [](auto&&, std::uint64_t done, auto&&...) {
            if (done == 0) return;
            std::printf("counted %llu\n", static_cast<unsigned long long>(done));
            std::fflush(stdout);  // one write per call: a trace shows where each item counted
        });
        std::printf("%s\n", r ? "done" : r.error().message.c_str());
        return r ? 0 : 1;
    }
    std::optional<std::string> digest;
    if (argc > 4) digest = argv[4];
    auto r = install::fetch(*client, argv[2], argv[3], digest);
    std::printf("%s\n", r ? (*r ? "downloaded" : "present") : r.error().message.c_str());
    return r ? 0 : 1;
}
