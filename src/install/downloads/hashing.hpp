#pragma once
// SHA-1 / SHA-256 digests: of bytes, of whole files, and incremental so large files are
// hashed while they stream.
#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace install {

// SHA-256 when `expected` has 64 characters, SHA-1 otherwise; lower-case hexadecimal.
std::string digest(std::string_view bytes, std::string_view expected);
bool digest_equal(std::string_view a, std::string_view b);  // same length, ASCII case ignored

struct HashState;
struct Hasher {
    std::unique_ptr<HashState, void (*)(HashState*)> state;
};

// SHA-256 when `expected` has 64 characters, SHA-1 otherwise.
Hasher hasher_for(std::string_view expected);
void hasher_update(Hasher& h, std::string_view bytes);
// Lower-case hexadecimal; the hasher is spent afterwards.
std::string hasher_hex(Hasher& h);

// The digest of a whole file, nothing when it cannot be read (missing, a folder, no
// permission) or when `cancel` turns true part-way.
std::optional<std::string> file_digest(const std::filesystem::path& path, std::string_view expected,
                                       const std::atomic<bool>* cancel = nullptr);

}  // namespace install
