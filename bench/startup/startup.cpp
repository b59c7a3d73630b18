// Start-up benchmark: time from start to the first painted page and resident memory of the
// program with its web processes once idle, as ratios against a bare WebKitGTK window.
// Runs on the current X display (bench/startup/run starts Xvfb and a session bus).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/runtime/process.hpp"
#include "process_tree.hpp"
#include "median.hpp"

using namespace std::chrono;

namespace {

Window find_window(Display* d, Window w, const std::string& title) {
    char* name = nullptr;
    if (XFetchName(d, w, &name) && name) {
        bool hit = title == name;
        XFree(name);
        XWindowAttributes a;
        if (hit && XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable) return w;
    }
    Window root, parent, *kids = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, w, &root, &parent, &kids, &n)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < n && !found; ++i) found = find_window(d, kids[i], title);
    if (kids) XFree(kids);
    return found;
}

// A painted page shows more than one colour.
bool painted(Display* d, Window w) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a)) return false;
    XImage* img = XGetImage(d, w, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
    if (!img) return false;
    unsigned long first = XGetPixel(img, 0, 0);
    bool more = false;
    for (int y = 0; y < a.height && !more; y += 3)
        for (int x = 0; x < a.width; x += 3)
            if (XGetPixel(img, x, y) != first) {
                more = true;
                break;
            }
    XDestroyImage(img);
    return more;
}

struct Sample {
    double paint_ms;
    double rss_mib;
};

Sample measure(Display* d, const std::string& program, const std::string& title, const std::string& home) {
    auto start = steady_clock::now();
    auto child = runtime::spawn_process(
        runtime::Spec{"env",
                      {"HOME=" + home, "XDG_DATA_HOME=" + home + "/data", "XDG_CACHE_HOME=" + home + "/cache", program},
                      {},
                      runtime::Stream::null,
                      runtime::Stream::null});
    if (!child) {
        std::fprintf(stderr, "cannot start %s\n", program.c_str());
        std::exit(1);
    }
    double paint = -1;
    while (steady_clock::now() - start < seconds(60)) {
        Window w = find_window(d, DefaultRootWindow(d), title);
        if (w && painted(d, w)) {
            paint = duration<double, std::milli>(steady_clock::now() - start).count();
            break;
        }
        std::this_thread::sleep_for(milliseconds(5));
    }
    std::this_thread::sleep_for(seconds(5));  // idle
    double rss = process_tree::rss_kib(child->pid) / 1024.0;
    runtime::kill(*child);
    (void)runtime::wait(*child);
    std::this_thread::sleep_for(milliseconds(500));
    return {paint, rss};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: startup PROGRAM REFERENCE [RUNS [REFERENCE_TITLE]]\n");
        return 2;
    }
    int runs = argc > 3 ? std::atoi(argv[3]) : 5;
    // The reference's window title: another build of the launcher is a reference too.
    const std::string reference_title = argc > 4 ? argv[4] : "bench reference";
    Display* d = XOpenDisplay(nullptr);
    // Windows come and go while the program starts; one vanishing between the tree walk and
    // a property read is no reason to end the measurement.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    if (!d) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    char tmpl[] = "/tmp/kam-bench-XXXXXX";
    std::string home = mkdtemp(tmpl);
    std::vector<double> pt, pm, rt, rm;
    for (int i = 0; i < runs; ++i) {  // interleaved, so load changes hit both alike
        auto r = measure(d, argv[2], reference_title, home + "/ref");
        auto p = measure(d, argv[1], "Karrowmere Launcher", home + "/app");
        rt.push_back(r.paint_ms), rm.push_back(r.rss_mib);
        pt.push_back(p.paint_ms), pm.push_back(p.rss_mib);
    }
    (void)runtime::run_captured(runtime::Spec{"rm", {"-rf", home}, {}});  // tidying up only
    double t = median(pt), tr = median(rt), m = median(pm), mr = median(rm);
    std::printf("startup to first paint: launcher %.0f ms, reference %.0f ms, ratio %.2f\n", t, tr, t / tr);
    std::printf("resident memory idle:   launcher %.1f MiB, reference %.1f MiB, ratio %.2f\n", m, mr, m / mr);
    return 0;
}
