// Who listens on a TCP port of this machine: the kernel's socket tables name the socket, each
// process's descriptors name the process that holds it.
#include "standin/port_holder.hpp"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace standin {

namespace {

namespace fs = std::filesystem;

// The inode of the socket listening on `port`, from /proc/net/tcp or tcp6; empty if none.
std::string listening_inode(int port) {
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line);  // the column names
        while (std::getline(in, line)) {
            std::istringstream f(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
            f >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
            const auto colon = local.rfind(':');
            if (colon == std::string::npos || state != "0A") continue;  // 0A: listening
            if (std::stoi(local.substr(colon + 1), nullptr, 16) == port && inode != "0") return inode;
        }
    }
    return {};
}

std::string first_line(const fs::path& p) {
    std::ifstream in(p);
    std::string line;
    std::getline(in, line);
    return line;
}

}  // namespace

std::optional<PortHolder> port_holder(int port) {
    const std::string inode = listening_inode(port);
    if (inode.empty()) return std::nullopt;
    const std::string wanted = "socket:[" + inode + "]";
    std::error_code ec;
    for (const auto& proc : fs::directory_iterator("/proc", ec)) {
        const std::string name = proc.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code fd_ec;
        for (const auto& fd : fs::directory_iterator(proc.path() / "fd", fd_ec)) {
            std::error_code link_ec;
            if (fs::read_symlink(fd.path(), link_ec) == wanted)
                return PortHolder{std::stoi(name), first_line(proc.path() / "comm")};
        }
    }
    return PortHolder{0, ""};  // a process this user may not look into
}

std::string port_taken_text(int port) {
    const std::string p = std::to_string(port);
    auto holder = port_holder(port);
    if (holder && holder->pid > 0)
        return "port " + p + " is held by process " + std::to_string(holder->pid) + " (" + holder->name +
               "); free it with: kill " + std::to_string(holder->pid);
    if (holder)
        return "port " + p + " is held by a process of another user; see which with: sudo ss -ltnp 'sport = :" + p +
               "'";
    return "port " + p + " is in use; see which process holds it with: ss -ltnp 'sport = :" + p + "'";
}

}  // namespace standin
