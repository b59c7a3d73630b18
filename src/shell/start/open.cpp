// `open`: hands an https URL, a mail link or an existing folder to the desktop's handler.
#include <system_error>
#include <thread>

#include "platform/runtime/process.hpp"
#include "shell/start/commands.hpp"

namespace {

bool acceptable(const std::string& target) {
    // A NUL would cut the text handed to the desktop short; other control characters have no
    // place in a link or a folder name we would open.
    for (unsigned char c : target)
        if (c < 0x20 || c == 0x7f) return false;
    if (target.starts_with("https://")) return true;
    if (target.starts_with("mailto:")) return true;
    std::error_code ec;  // follows symbolic links; relative to our working directory
    return !target.empty() && std::filesystem::is_directory(target, ec);
}

}  // namespace

Result<void> open(const std::string& target) {
    if (!acceptable(target)) return fail("refusing to open");
    auto child = TRY(runtime::spawn_process(runtime::Spec{"xdg-open", {target}, {}}));
    // Not waited for; reap it in the background so no zombie stays.
    std::thread([c = child]() mutable { (void)runtime::wait(c); }).detach();
    return {};
}
