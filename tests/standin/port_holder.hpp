#pragma once
// Naming the process that keeps a port from being bound, so the message can say how to free it.
#include <optional>
#include <string>

namespace standin {

struct PortHolder {
    int pid = 0;       // 0: the socket is there, its process is not ours to look into
    std::string name;  // the program's name, as the kernel keeps it
};
// The process listening on TCP `port` of this machine; nothing when none listens.
std::optional<PortHolder> port_holder(int port);
// "port N is held by process P (name); free it with: kill P", or the nearest this user can say.
std::string port_taken_text(int port);

}  // namespace standin
