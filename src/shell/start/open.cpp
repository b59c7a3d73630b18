// `open`: hands an https URL, a mail link or an existing folder to the desktop's handler.
#include <system_error>
#include <thread>

#include "platform/runtime/process.hpp"
#include "shell/start/commands.hpp"

namespace {

bool acceptable(const std::string& target) {
    // The target is one argument of xdg-open, which no NUL can be part of: it would cut the
    // text short (and a folder's name with it). Every other byte goes through as it is.
    if (target.contains('\0')) return false;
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
