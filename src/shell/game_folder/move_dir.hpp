#pragma once
// Moving folder trees, by rename within one file system, by copy across file systems.
#include <filesystem>

#include "shell/core/error.hpp"

// Copies the tree at `from` into `to` (created with its parents). Folders and files keep their
// permission bits; a link is copied as the file or folder it points to, which must lie inside
// `from` (a link out of it, a dangling link and a loop of links fail the copy); special files
// (FIFOs, sockets, devices) are refused. The first failure ends the copy; what was copied stays.
Result<void> copy_dir(const std::filesystem::path& from, const std::filesystem::path& to);

namespace game_folder {

enum class Moved { renamed, copied };

}  // namespace game_folder

// Renames `from` to `to`; when that is impossible, copies it. A failed copy is removed again
// and `from` is untouched. After a copy `from` is left in place: the caller removes it once
// the new place is recorded.
Result<game_folder::Moved> move_dir(const std::filesystem::path& from, const std::filesystem::path& to);
