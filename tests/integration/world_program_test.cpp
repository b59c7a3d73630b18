// The world program as `make demo` starts it: a launcher left open trusts the world's CA after
// the world restarts, and a port already taken names the process that holds it.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/http/client.hpp"
#include "platform/runtime/process.hpp"

namespace fs = std::filesystem;

namespace {

std::string read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class WorldProgram : public ::testing::Test {
protected:
    fs::path dir = fs::temp_directory_path() / ("kam-world-program-" + std::to_string(::getpid()));
    void SetUp() override {
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    struct Running {
        runtime::Child child;
        std::string ready;  // its first line
    };
    // Starts the world on a free port and reads up to its first line (it ends when the world
    // is ready, or the world ended before).
    Running start(const std::string& scratch) {
        runtime::Spec spec;
        spec.program = WORLD_PROGRAM;
        spec.args = {"--port", "0", "--ca", (dir / "ca.pem").string(), "--scratch", (dir / scratch).string()};
        spec.out = runtime::Stream::pipe;
        auto child = runtime::spawn_process(spec);
        EXPECT_TRUE(child) << child.error().message;
        Running r{*child, {}};
        char c;
        while (::read(r.child.out, &c, 1) == 1 && c != '\n') r.ready += c;
        return r;
    }
    static void stop(Running& r) {
        runtime::kill(r.child);
        (void)runtime::wait(r.child);
        ::close(r.child.out);
    }
};

// "world ready at https://127.0.0.1:PORT, ..." -> the origin.
std::string origin_of(const std::string& ready) {
    const auto at = ready.find("https://");
    return at == std::string::npos ? "" : ready.substr(at, ready.find(',', at) - at);
}

}  // namespace

TEST_F(WorldProgram, KeepsItsCaAcrossRestarts) {
    auto first = start("one");
    ASSERT_NE(origin_of(first.ready), "") << first.ready;
    stop(first);
    const std::string ca = read_text(dir / "ca.pem");
    ASSERT_NE(ca, "");
    fs::copy_file(dir / "ca.pem", dir / "trusted-at-first.pem");

    auto second = start("two");
    const std::string origin = origin_of(second.ready);
    ASSERT_NE(origin, "") << second.ready;
    EXPECT_EQ(read_text(dir / "ca.pem"), ca);
    // A client that read the CA before the restart still reaches the restarted world.
    auto client = http::make_client({"test", (dir / "trusted-at-first.pem").string()});
    ASSERT_TRUE(client) << client.error().message;
    http::Request req;
    req.url = origin + "/_world/log";
    auto reply = http::send(*client, req);
    stop(second);
    ASSERT_TRUE(reply) << reply.error().message;
    EXPECT_EQ(reply->status, 200);
}

TEST_F(WorldProgram, ATakenPortNamesItsHolderAndHowToFreeIt) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(fd, 1), 0);
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len), 0);
    const std::string port = std::to_string(ntohs(a.sin_port));

    auto r = runtime::run_captured(
        {WORLD_PROGRAM,
         {"--port", port, "--ca", (dir / "ca.pem").string(), "--scratch", (dir / "s").string()},
         {},
         runtime::Stream::pipe,
         runtime::Stream::pipe});
    ::close(fd);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_FALSE(r->exit.ok());
    const std::string me = std::to_string(::getpid());
    EXPECT_NE(r->err.find("port " + port + " is held by process " + me), std::string::npos) << r->err;
    EXPECT_NE(r->err.find("kill " + me), std::string::npos) << r->err;
}
