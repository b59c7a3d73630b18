#pragma once
// A program and every process below it (web and network processes, through the sandbox):
// resident memory and CPU time, read from /proc.
#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace process_tree {

// The whole text of a /proc file, or "" once its process is gone (a read then fails, and the
// stream library throws on it).
inline std::string slurp(const std::string& path) {
    try {
        std::ifstream in(path);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    } catch (...) {
        return {};
    }
}

inline std::vector<int> members(int pid) {
    std::map<int, std::vector<int>> kids;
    if (DIR* dir = opendir("/proc")) {
        while (auto* e = readdir(dir)) {
            int p = std::atoi(e->d_name);
            if (p <= 0) continue;
            const std::string s = slurp("/proc/" + std::to_string(p) + "/stat");
            auto close = s.rfind(')');
            if (close == std::string::npos) continue;
            std::istringstream rest(s.substr(close + 2));
            char state;
            int ppid;
            rest >> state >> ppid;
            kids[ppid].push_back(p);
        }
        closedir(dir);
    }
    std::vector<int> out, todo{pid};
    std::set<int> seen;
    while (!todo.empty()) {
        int p = todo.back();
        todo.pop_back();
        if (!seen.insert(p).second) continue;
        out.push_back(p);
        for (int k : kids[p]) todo.push_back(k);
    }
    return out;
}

inline long process_rss_kib(int pid) {
    std::istringstream in(slurp("/proc/" + std::to_string(pid) + "/status"));
    for (std::string line; std::getline(in, line);)
        if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
    return 0;
}

inline long rss_kib(int pid) {
    long total = 0;
    for (int p : members(pid)) total += process_rss_kib(p);
    return total;
}

// User and system time the process has used, in seconds.
inline double process_cpu_s(int pid) {
    const std::string s = slurp("/proc/" + std::to_string(pid) + "/stat");
    auto close = s.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream rest(s.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The process's command name ("WebKitWebProcess"), or "" once it is gone.
inline std::string name(int pid) {
    std::istringstream in(slurp("/proc/" + std::to_string(pid) + "/comm"));
    std::string n;
    std::getline(in, n);
    return n;
}

// Per thread of one process, keyed by thread id: its name ("VBlankMonitor") and CPU time.
inline std::map<int, std::pair<std::string, double>> thread_cpu_s(int pid) {
    std::map<int, std::pair<std::string, double>> out;
    const std::string dir = "/proc/" + std::to_string(pid) + "/task";
    if (DIR* d = opendir(dir.c_str())) {
        while (auto* e = readdir(d)) {
            const int tid = std::atoi(e->d_name);
            if (tid <= 0) continue;
            std::istringstream comm(slurp(dir + "/" + e->d_name + "/comm"));
            std::string n;
            std::getline(comm, n);
            const std::string s = slurp(dir + "/" + e->d_name + "/stat");
            auto close = s.rfind(')');
            if (close == std::string::npos) continue;
            std::istringstream rest(s.substr(close + 2));
            std::string field;
            unsigned long long utime = 0, stime = 0;
            for (int i = 3; i <= 15 && rest >> field; ++i) {
                if (i == 14) utime = std::stoull(field);
                if (i == 15) stime = std::stoull(field);
            }
            out[tid] = {n, static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK))};
        }
        closedir(d);
    }
    return out;
}

// Per process of the tree, keyed by pid, so a window of time can subtract its start.
inline std::map<int, double> cpu_s(int pid) {
    std::map<int, double> out;
    for (int p : members(pid)) out[p] = process_cpu_s(p);
    return out;
}

}  // namespace process_tree
