// standin-server [--port N] [--ca FILE] [--dir DIR]
// Serves the files of DIR over HTTPS on 127.0.0.1 (default port 47443) with a certificate of
// the test CA, which it writes to FILE (default: the file the test variant trusts, in the build
// folder). Runs until a signal.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "standin/standin.hpp"

int main(int argc, char** argv) {
    int port = 47443;
    std::string ca = KAM_TEST_CA_FILE;
    std::filesystem::path dir = ".";
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--port") port = std::stoi(argv[i + 1]);
        else if (a == "--ca") ca = argv[i + 1];
        else if (a == "--dir") dir = argv[i + 1];
        else {
            std::cerr << "unknown option " << a << "\n";
            return 2;
        }
    }
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);  // before any thread starts

    standin::write_ca(ca);
    auto server = standin::start({.port = port});
    standin::route(*server, "GET", "/*", [dir](const standin::Seen& seen) {
        std::filesystem::path rel = std::filesystem::path(seen.path).relative_path();
        for (auto& part : rel)
            if (part == "..") return standin::Reply{400, {}, "bad path"};
        std::ifstream in(dir / rel, std::ios::binary);
        if (!in || std::filesystem::is_directory(dir / rel)) return standin::Reply{404, {}, "not found"};
        std::ostringstream body;
        body << in.rdbuf();
        std::string type = seen.path.ends_with(".json") ? "application/json" : "application/octet-stream";
        return standin::Reply{200, {{"Content-Type", type}}, body.str()};
    });
    std::printf("%s serving %s, CA in %s\n", standin::origin(*server).c_str(), dir.c_str(), ca.c_str());
    std::fflush(stdout);
    int sig = 0;
    sigwait(&set, &sig);
    return 0;
}
