#pragma once
// A small W3C WebDriver client for WebKitWebDriver driving the test variant of the program.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

#include <nlohmann/json.hpp>

#include "platform/runtime/process.hpp"

namespace webdriver {

using json = nlohmann::json;

struct Driver {
    runtime::Child process;
    int port = 0;
    std::string session;  // empty until a session runs
};

// Starts WebKitWebDriver on a free port and waits until it answers.
std::optional<Driver> start_driver(std::string* error);
// Opens a session whose browser is `program` started with `args`; the program's window is
// the session's window.
bool new_session(Driver& d, const std::string& program, const std::vector<std::string>& args, std::string* error);
void end(Driver& d);  // ends the session (the program quits) and the driver
// The processes the driver started: the browser of its session once one runs.
std::vector<pid_t> children(pid_t parent);
// What /proc says of a process: its state letter ('Z' once it has ended and waits for its
// parent) and its parent; nullopt when there is no such process.
struct ProcStat {
    char state = 0;
    pid_t parent = 0;
};
std::optional<ProcStat> proc_stat(pid_t pid);

// One command: method, path below the session ("" for the session itself), body. The reply's
// "value", or an error object {"error": ..., "message": ...}.
json command(Driver& d, const std::string& method, const std::string& path, const json& body = nullptr);
json script(Driver& d, const std::string& js, const json& args = json::array());
std::optional<std::string> find(Driver& d, const std::string& css);  // element id
std::vector<std::string> find_all(Driver& d, const std::string& css);
std::string text(Driver& d, const std::string& element);
bool click(Driver& d, const std::string& element);
// Saves a PNG of the window.
bool screenshot(Driver& d, const std::filesystem::path& file);

// Polls `done` until it holds or `limit` passes (generous: CI machines are slow).
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(60));

}  // namespace webdriver
