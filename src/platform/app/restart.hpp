#pragma once
namespace app {
// Ends this process and starts a new copy; does not return. Any thread.
[[noreturn]] void restart();
}  // namespace app
