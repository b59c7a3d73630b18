#pragma once
// Minisign keys and signatures (Ed25519 on libsodium): the legacy form over the bytes and the
// prehashed form over their BLAKE2b-512, each with a global signature over the trusted comment.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <sodium.h>

#include "shell/core/error.hpp"

namespace self_updater {

using KeyId = std::array<std::uint8_t, 8>;

struct PublicKey {
    KeyId key_id{};
    std::array<std::uint8_t, 32> key{};
};

struct Signature {
    bool prehashed = false;  // "ED": signed the BLAKE2b-512 of the bytes; "Ed": the bytes
    KeyId key_id{};
    std::array<std::uint8_t, 64> signature{};
    std::string trusted_comment;
    std::array<std::uint8_t, 64> global_signature{};  // over signature + trusted comment
};

// Both files are read line by line exactly as the minisign program reads them, so that a file
// is good here exactly when `minisign -V` takes it.
// `file` is a public key file: a first line that is skipped, then the key line.
Result<PublicKey> parse_public_key_file(std::string_view file);
// `text` is the Base64 encoding of a public key file (as the setting holds it), or the file.
Result<PublicKey> parse_public_key(std::string_view text);
// `text` is a signature file: untrusted comment, signature, trusted comment, global signature.
Result<Signature> parse_signature(std::string_view text);

using Digest = std::array<std::uint8_t, 64>;

// The BLAKE2b-512 that the prehashed form signs, taken block by block while the bytes arrive:
// the check at the end then needs no second pass over a package of many megabytes.
struct Prehash {
    crypto_generichash_state state;
};
void prehash_start(Prehash& h);
void prehash_add(Prehash& h, std::string_view block);
Digest prehash_end(Prehash& h);

// Checks the key id, the signature of `bytes` and the global signature, in that order.
// Only then is the trusted comment worth reading; it is the answer. `prehash`, when given, is
// that of `bytes`: the prehashed form checks it instead of hashing the bytes again.
Result<std::string> verify(const PublicKey& key, const Signature& sig, std::string_view bytes,
                           const Digest* prehash = nullptr);

// The value of the tab-separated field that starts with `name` (e.g. "version:").
std::optional<std::string> comment_field(std::string_view trusted_comment, std::string_view name);

Result<std::string> base64_decode(std::string_view text);

}  // namespace self_updater
