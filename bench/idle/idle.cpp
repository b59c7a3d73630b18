// Idle cost: CPU time and resident memory of the program with its web processes over a window
// of time, against a bare WebKitGTK window showing a static page for the same time.
// Runs on the current display; bench/idle/run starts it offline beside the world.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/runtime/process.hpp"
#include "process_tree.hpp"

using namespace std::chrono;

namespace {

struct Cost {
    double cpu_s;
    double rss_mib;  // mean over the window
};

Cost measure(const std::string& program, int settle_s, int window_s) {
    auto child = proc::spawn(proc::Spec{program, {}, {}, proc::Stream::null, proc::Stream::null});
    if (!child) {
        std::fprintf(stderr, "cannot start %s\n", program.c_str());
        std::exit(1);
    }
    std::this_thread::sleep_for(seconds(settle_s));
    const auto before = process_tree::cpu_s(child->pid);
    double rss_sum = 0;
    int samples = 0;
    std::map<int, double> after;
    for (int s = 0; s < window_s; ++s) {
        std::this_thread::sleep_for(seconds(1));
        rss_sum += process_tree::rss_kib(child->pid) / 1024.0;
        ++samples;
        for (auto& [pid, cpu] : process_tree::cpu_s(child->pid)) after[pid] = cpu;
    }
    double cpu = 0;
    for (auto& [pid, t] : after) cpu += t - (before.contains(pid) ? before.at(pid) : 0.0);
    proc::kill(*child);
    (void)proc::wait(*child);
    std::this_thread::sleep_for(milliseconds(500));
    return {cpu, rss_sum / std::max(samples, 1)};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: idle PROGRAM REFERENCE [SECONDS]\n");
        return 2;
    }
    const int window = argc > 3 ? std::atoi(argv[3]) : 300;
    const int settle = 10;
    auto ref = measure(argv[2], settle, window);
    auto app = measure(argv[1], settle, window);
    std::printf("idle CPU over %d s:       launcher %.2f s, reference %.2f s, ratio %.2f\n", window, app.cpu_s,
                ref.cpu_s, app.cpu_s / std::max(ref.cpu_s, 0.01));
    std::printf("resident memory (mean):  launcher %.1f MiB, reference %.1f MiB, ratio %.2f\n", app.rss_mib,
                ref.rss_mib, app.rss_mib / ref.rss_mib);
    return 0;
}
