#pragma once
namespace app {
// Gives the single-instance name back so a new copy can take it (restart).
void release_single_instance();
}  // namespace app
