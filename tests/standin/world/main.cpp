// world [--port N] [--ca FILE] [--scratch DIR] [--step-ms N] [--hold] [--accept-starts-match] [--chat-dir DIR]
//       [--update-version V --update-package FILE --update-key MINISIGN_SECRET_KEY]
// Serves every outside service of the test variant on https://127.0.0.1:PORT (default the
// test variant's origin) with a certificate of the test CA kept in FILE (default the CA file
// the test variant trusts; made there on the first start). Prints one line when ready; runs
// until SIGINT or SIGTERM.
#include <signal.h>
#include <stdlib.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "support/temp_dir.hpp"
#include "standin/standin.hpp"
#include "standin/world/world.hpp"

int main(int argc, char** argv) {
    world::Options o;
    o.ca_file = KAM_TEST_CA_FILE;
    std::string origin = KAM_TEST_ORIGIN;
    o.port = std::stoi(origin.substr(origin.rfind(':') + 1));
    o.keep_alive_s = 30;
    bool own_scratch = true;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::cerr << a << " needs a value\n";
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--port") o.port = std::stoi(next());
        else if (a == "--ca") o.ca_file = next();
        else if (a == "--scratch") o.scratch = next(), own_scratch = false;
        else if (a == "--step-ms") o.step = std::chrono::milliseconds(std::stoi(next()));
        else if (a == "--hold") o.hold = true;
        else if (a == "--accept-starts-match") o.accept_starts_match = true;
        else if (a == "--chat-dir") o.chat_dir = next();
        else if (a == "--update-version") o.update_version = next();
        else if (a == "--update-package") o.update_package = next();
        else if (a == "--update-key") o.update_key = next();
        else {
            std::cerr << "unknown option " << a << "\n";
            return 2;
        }
    }
    if (own_scratch) {
        o.scratch = support::make_temp_dir("kam-world");
        if (o.scratch.empty()) return 1;
    }
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);  // before any thread starts

    int rc = 0;
    try {
        // The same CA at every start of this build's world: a launcher still open trusts it.
        const std::string ca = o.ca_file;
        standin::keep_ca(ca);
        o.ca_file.clear();
        auto w = world::start(o);
        std::printf("world ready at %s, game server 127.0.0.1:%d, CA in %s\n", world::origin(*w).c_str(),
                    world::game_port(*w), ca.c_str());
        std::fflush(stdout);
        int sig = 0;
        sigwait(&set, &sig);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "world: %s\n", e.what());
        rc = 1;
    }
    if (own_scratch) std::filesystem::remove_all(o.scratch);
    return rc;
}
