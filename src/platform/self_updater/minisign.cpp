/*
 * Parses minisign public keys and signature files and checks their Ed25519 signatures with
 * libsodium. Each file is cut into lines by read_line, which copies how fgets fills a buffer of
 * the minisign program's size. Its Base64 lines go through decode_exact, which takes only padded
 * text of one exact length. verify then checks a parsed signature against a parsed key, and
 * comment_field splits the trusted comment that verify returns. prehash_start, prehash_add and
 * prehash_end build the BLAKE2b-512 block by block, so verify can take that digest instead of
 * hashing the bytes again.
 */
#include "platform/self_updater/minisign.hpp"

#include <algorithm>
#include <cstring>
#include <optional>
#include <tuple>

#include <sodium.h>

namespace self_updater {
namespace {

constexpr std::string_view untrusted_prefix = "untrusted comment: ";
constexpr std::string_view trusted_prefix = "trusted comment: ";

// The function-local static is initialised once per process, even with concurrent callers, so
// sodium_init runs a single time. If it fails, every later call sees false as well.
bool sodium_ready() {
    static const bool ok = sodium_init() >= 0;
    return ok;
}

// One line as the C library's fgets reads it into a buffer of `size` bytes (at most size - 1
// bytes, through the first newline), then seen as a C string: cut at a NUL, then at the first
// CR or LF. `ended` tells whether the line's newline came within the buffer.
struct Line {
    std::string_view text;
    bool ended = false;
};

// Consumes at most size - 1 bytes, stopping after the first newline, and returns nullopt only when
// nothing is left. For example, with size 103 and a 110-byte line, 102 bytes are taken with ended
// false, and the other 8 bytes become the next line. An empty line "\n" gives empty text with
// ended true.
std::optional<Line> read_line(std::string_view& rest, std::size_t size) {
    if (rest.empty()) return std::nullopt;
    std::size_t n = std::min(size - 1, rest.size());
    if (auto nl = rest.substr(0, n).find('\n'); nl != std::string_view::npos) n = nl + 1;
    std::string_view chunk = rest.substr(0, n);
    rest.remove_prefix(n);
    // The cut at a NUL comes before the newline check, so a NUL ahead of the newline makes the
    // line count as unended, just as the C string in fgets' buffer would look.
    chunk = chunk.substr(0, chunk.find('\0'));
    return Line{chunk.substr(0, chunk.find_first_of("\r\n")), chunk.ends_with('\n')};
}

// Buffer sizes of the lines, as the minisign program reads its files.
constexpr std::size_t comment_line = 1024;
constexpr std::size_t signature_line = 103;  // 100 Base64 characters, CR, LF
constexpr std::size_t trusted_line = 8192;
constexpr std::size_t other_line = 8192;

int base64_value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Padded Base64 of exactly `size` bytes, nothing around it. The unused low bits of the last
// character are not checked, as minisign does not check them.
std::optional<std::string> decode_exact(std::string_view text, std::size_t size) {
    // Only padded text of the exact length is taken: 42 bytes need 56 characters and no '=', 74
    // bytes need 100 characters ending in one '=', and 64 bytes need 88 characters ending in two.
    if (text.size() != (size + 2) / 3 * 4) return std::nullopt;
    const std::size_t pad = (3 - size % 3) % 3;
    std::string out;
    unsigned acc = 0;
    int bits = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only the last pad positions may hold '='. An '=' anywhere else reaches base64_value,
        // which returns -1 for it, so the text is refused.
        if (i >= text.size() - pad) {
            if (text[i] != '=') return std::nullopt;
            continue;
        }
        const int v = base64_value(text[i]);
        if (v < 0) return std::nullopt;
        acc = (acc << 6) | unsigned(v);
        bits += 6;
        // A byte is emitted whenever 8 bits are waiting. Later reads use only the low 14 bits of
        // acc, so the high bits lost as acc shifts past its width do no harm. For 74 bytes, 99
        // data characters give 594 bits: 74 bytes and 2 unchecked bits.
        if (bits >= 8) {
            bits -= 8;
            out.push_back(char((acc >> bits) & 0xff));
        }
    }
    out.resize(size);
    return out;
}

}  // namespace

// The buffer holds three bytes per four characters plus three spare. Spaces, tabs, CR and LF are
// skipped. Because end must reach the end of the text, anything libsodium stops at turns the whole
// text into a failure, and parse_public_key relies on that failure.
Result<std::string> base64_decode(std::string_view text) {
    if (!sodium_ready()) return fail("the crypto library could not start");
    std::string out(text.size() / 4 * 3 + 3, '\0');
    std::size_t len = 0;
    const char* end = nullptr;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), " \t\r\n",
                          &len, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size())
        return fail("invalid Base64 text");
    out.resize(len);
    return out;
}

Result<PublicKey> parse_public_key_file(std::string_view file) {
    // The first line is skipped whatever it holds; the second is the key; the rest is unread.
    if (!read_line(file, comment_line)) return fail("invalid public key: the file is empty");
    auto key_line = read_line(file, other_line);
    if (!key_line) return fail("invalid public key: expected a comment line and a key line");
    // The 42 key bytes are a 2-byte algorithm tag, an 8-byte key id and a 32-byte Ed25519 key.
    auto raw = decode_exact(key_line->text, 42);
    if (!raw) return fail("invalid public key: the key line is not the Base64 of a key");
    if (raw->compare(0, 2, "Ed") != 0) return fail("invalid public key: unknown signature algorithm");
    PublicKey key;
    std::memcpy(key.key_id.data(), raw->data() + 2, 8);
    std::memcpy(key.key.data(), raw->data() + 10, 32);
    return key;
}

Result<PublicKey> parse_public_key(std::string_view text) {
    // The setting holds the whole key file in Base64; a text that is no Base64 is the file.
    auto decoded = base64_decode(text);
    return parse_public_key_file(decoded ? std::string_view(*decoded) : text);
}

Result<Signature> parse_signature(std::string_view text) {
    auto untrusted = read_line(text, comment_line);
    if (!untrusted) return fail("invalid signature: the file is empty");
    // The untrusted and trusted comment lines and the signature line must each end within their
    // buffers. The global signature line is not held to this.
    if (!untrusted->ended) return fail("invalid signature: the untrusted comment is too long");
    if (!untrusted->text.starts_with(untrusted_prefix))
        return fail("invalid signature: the first line is no untrusted comment");
    auto line = read_line(text, signature_line);
    if (!line) return fail("invalid signature: the signature line is missing");
    if (!line->ended) return fail("invalid signature: the signature line is too long");
    // The 74 signature bytes are a 2-byte algorithm tag, an 8-byte key id and a 64-byte Ed25519
    // signature.
    auto raw = decode_exact(line->text, 74);
    if (!raw) return fail("invalid signature: the signature line is not the Base64 of a signature");
    Signature sig;
    if (raw->compare(0, 2, "ED") == 0) sig.prehashed = true;
    else if (raw->compare(0, 2, "Ed") == 0) sig.prehashed = false;
    else return fail("invalid signature: unknown signature algorithm");
    std::memcpy(sig.key_id.data(), raw->data() + 2, 8);
    std::memcpy(sig.signature.data(), raw->data() + 10, 64);
    auto trusted = read_line(text, trusted_line);
    if (!trusted) return fail("invalid signature: the trusted comment is missing");
    if (!trusted->ended) return fail("invalid signature: the trusted comment is too long");
    if (!trusted->text.starts_with(trusted_prefix))
        return fail("invalid signature: the third line is no trusted comment");
    // The trusted comment is stored without its prefix and its line ending, because read_line
    // already cut at CR or LF. verify signs exactly these bytes.
    sig.trusted_comment = std::string(trusted->text.substr(trusted_prefix.size()));
    auto global_line = read_line(text, other_line);
    if (!global_line) return fail("invalid signature: the global signature is missing");
    auto global = decode_exact(global_line->text, 64);
    if (!global) return fail("invalid signature: the global signature is not the Base64 of a signature");
    std::memcpy(sig.global_signature.data(), global->data(), 64);
    return sig;
}

void prehash_start(Prehash& h) {
    (void)sodium_ready();  // picks the fast BLAKE2b for this processor
    // The hash is unkeyed and its output length is the 64 bytes of Digest, which makes it
    // BLAKE2b-512.
    crypto_generichash_init(&h.state, nullptr, 0, std::tuple_size_v<Digest>);
}

void prehash_add(Prehash& h, std::string_view block) {
    crypto_generichash_update(&h.state, reinterpret_cast<const unsigned char*>(block.data()), block.size());
}

Digest prehash_end(Prehash& h) {
    Digest out{};
    crypto_generichash_final(&h.state, out.data(), out.size());
    return out;
}

Result<std::string> verify(const PublicKey& key, const Signature& sig, std::string_view bytes, const Digest* prehash) {
    if (!sodium_ready()) return fail("the crypto library could not start");
    if (sig.key_id != key.key_id) return fail("the package was signed with another key");
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    unsigned long long len = bytes.size();
    Digest hash{};
    // In the prehashed form, Ed25519 checks the 64-byte digest instead of the bytes. The digest
    // comes from the caller when one is given, or from hashing all of `bytes` otherwise.
    if (sig.prehashed) {
        if (prehash) hash = *prehash;
        else crypto_generichash(hash.data(), hash.size(), data, len, nullptr, 0);
        data = hash.data();
        len = hash.size();
    }
    if (crypto_sign_verify_detached(sig.signature.data(), data, len, key.key.data()) != 0)
        return fail("the package signature is invalid");
    // The global message is the 64 signature bytes followed by the trusted comment. A trusted
    // comment that has been altered therefore fails even when the package signature holds.
    std::string global(reinterpret_cast<const char*>(sig.signature.data()), sig.signature.size());
    global += sig.trusted_comment;
    if (crypto_sign_verify_detached(sig.global_signature.data(), reinterpret_cast<const unsigned char*>(global.data()),
                                    global.size(), key.key.data()) != 0)
        return fail("the signature's trusted comment is forged");
    return sig.trusted_comment;
}

// Fields are split on tabs, and the first field that begins with `name` gives its remainder. For
// example, "timestamp:1\tversion:1.4.0" with "version:" gives "1.4.0", and a field that is just
// "version:" gives an empty string. With no match the result is nullopt.
std::optional<std::string> comment_field(std::string_view trusted_comment, std::string_view name) {
    while (true) {
        auto tab = trusted_comment.find('\t');
        auto field = trusted_comment.substr(0, tab);
        if (field.starts_with(name)) return std::string(field.substr(name.size()));
        if (tab == std::string_view::npos) return std::nullopt;
        trusted_comment.remove_prefix(tab + 1);
    }
}

}  // namespace self_updater
