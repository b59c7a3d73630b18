#pragma once
// Moving folder trees, by rename within one file system, by copy across file systems.
#include <filesystem>

#include "core/error.hpp"

// Copies the tree at `from` into `to` (created with its parents). Folders and files keep their
// permission bits, links are recreated as links (never followed), and special files (FIFOs,
// sockets, devices) are refused. The first failure ends the copy; what was copied stays.
Result<void> copy_dir(const std::filesystem::path& from, const std::filesystem::path& to);

enum class Moved { renamed, copied };

// Renames `from` to `to`; when that is impossible, copies it. A failed copy is removed again
// and `from` is untouched. After a copy `from` is left in place: the caller removes it once
// the new place is recorded.
Result<Moved> move_dir(const std::filesystem::path& from, const std::filesystem::path& to);
