/*
 * Reads minisign public keys and signatures through libsodium and checks a package against them.
 * The parsers unpack Base64 lines into PublicKey and Signature. verify checks the package
 * signature, then the global signature over the signature bytes plus the trusted comment, and
 * returns that comment; comment_field reads fields from it. The prehash functions build a BLAKE2b
 * digest block by block.
 */
#include "platform/updater/minisign.hpp"

#include <cstring>
#include <tuple>
#include <vector>

#include <sodium.h>

namespace updater {
namespace {

constexpr std::string_view untrusted_prefix = "untrusted comment:";
constexpr std::string_view trusted_prefix = "trusted comment: ";

// The function-local static runs sodium_init once, even when called from several threads, and
// later calls return its result.
bool sodium_ready() {
    static const bool ok = sodium_init() >= 0;
    return ok;
}

// Splits at '\n' and drops one trailing '\r' per line. A final newline adds no empty line, but
// blank lines in the middle are kept.
std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> out;
    while (!text.empty()) {
        auto nl = text.find('\n');
        auto line = text.substr(0, nl);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        out.push_back(line);
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return out;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

}  // namespace

Result<std::string> base64_decode(std::string_view text) {
    if (!sodium_ready()) return fail("the crypto library could not start");
    // Allows three bytes per four characters, plus slack for a final partial group; whitespace
    // only makes this estimate larger.
    std::string out(text.size() / 4 * 3 + 3, '\0');
    std::size_t len = 0;
    const char* end = nullptr;
    // Whitespace inside the text is skipped. end must reach the end of the text, so trailing
    // characters that are not Base64 are refused rather than ignored.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                          text.size(), " \t\r\n", &len, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size())
        return fail("invalid Base64 text");
    out.resize(len);
    return out;
}

Result<PublicKey> parse_public_key(std::string_view text) {
    text = trim(text);
    std::string decoded;
    // A bare key line is 56 characters, the Base64 of 42 bytes. Anything else without the comment
    // prefix is decoded once more, as a whole key file.
    if (!text.starts_with(untrusted_prefix) && text.size() != 56) {
        // The setting holds the whole key file in Base64.
        auto file = base64_decode(text);
        if (!file) return fail("invalid public key: " + file.error().message);
        decoded = std::move(*file);
        text = trim(decoded);
    }
    auto ls = lines(text);
    std::string_view key_line;
    if (ls.size() == 1) key_line = ls[0];
    else if (ls.size() == 2 && ls[0].starts_with(untrusted_prefix)) key_line = ls[1];
    else return fail("invalid public key: expected a comment line and a key line");
    auto raw = base64_decode(trim(key_line));
    // 42 bytes: a two-byte algorithm tag, an 8-byte key id and a 32-byte Ed25519 key, read below
    // at offsets 2 and 10.
    if (!raw || raw->size() != 42) return fail("invalid public key: the key line has the wrong size");
    if (raw->compare(0, 2, "Ed") != 0) return fail("invalid public key: unknown signature algorithm");
    PublicKey key;
    std::memcpy(key.key_id.data(), raw->data() + 2, 8);
    std::memcpy(key.key.data(), raw->data() + 10, 32);
    return key;
}

Result<Signature> parse_signature(std::string_view text) {
    auto ls = lines(trim(text));
    // The four expected lines are: untrusted comment, signature, trusted comment, global
    // signature.
    if (ls.size() != 4 || !ls[0].starts_with(untrusted_prefix) || !ls[2].starts_with(trusted_prefix))
        return fail("invalid signature: expected four lines with an untrusted and a trusted comment");
    Signature sig;
    auto raw = base64_decode(trim(ls[1]));
    if (!raw || raw->size() != 74) return fail("invalid signature: the signature line has the wrong size");
    // "ED" marks a signature over the BLAKE2b digest of the file; "Ed" marks one over the file
    // itself.
    if (raw->compare(0, 2, "ED") == 0) sig.prehashed = true;
    else if (raw->compare(0, 2, "Ed") == 0) sig.prehashed = false;
    else return fail("invalid signature: unknown signature algorithm");
    std::memcpy(sig.key_id.data(), raw->data() + 2, 8);
    std::memcpy(sig.signature.data(), raw->data() + 10, 64);
    sig.trusted_comment = std::string(ls[2].substr(trusted_prefix.size()));
    auto global = base64_decode(trim(ls[3]));
    if (!global || global->size() != 64)
        return fail("invalid signature: the global signature has the wrong size");
    std::memcpy(sig.global_signature.data(), global->data(), 64);
    return sig;
}

void prehash_start(Prehash& h) {
    (void)sodium_ready();  // picks the fast BLAKE2b for this processor
    // The hash is unkeyed and uses Digest's full length, which must match the digest the signer
    // took for a prehashed signature.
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

Result<std::string> verify(const PublicKey& key, const Signature& sig, std::string_view bytes,
                           const Digest* prehash) {
    if (!sodium_ready()) return fail("the crypto library could not start");
    // Key ids are compared first, so a package signed with another key gets its own message
    // instead of "invalid".
    if (sig.key_id != key.key_id) return fail("the package was signed with another key");
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    unsigned long long len = bytes.size();
    Digest hash{};
    if (sig.prehashed) {
        if (prehash) hash = *prehash;
        else crypto_generichash(hash.data(), hash.size(), data, len, nullptr, 0);
        data = hash.data();
        len = hash.size();
    }
    if (crypto_sign_verify_detached(sig.signature.data(), data, len, key.key.data()) != 0)
        return fail("the package signature is invalid");
    // The global signature covers the 64 signature bytes followed by the trusted comment, so the
    // comment cannot be swapped on its own.
    std::string global(reinterpret_cast<const char*>(sig.signature.data()), sig.signature.size());
    global += sig.trusted_comment;
    if (crypto_sign_verify_detached(sig.global_signature.data(),
                                    reinterpret_cast<const unsigned char*>(global.data()),
                                    global.size(), key.key.data()) != 0)
        return fail("the signature's trusted comment is forged");
    return sig.trusted_comment;
}

// Splits the comment at tabs and returns the rest of the first field that starts with name, so
// name carries its own separator. For example, in "timestamp:1\tfile:a", the name "file:" gives
// "a".
std::optional<std::string> comment_field(std::string_view trusted_comment, std::string_view name) {
    while (true) {
        auto tab = trusted_comment.find('\t');
        auto field = trusted_comment.substr(0, tab);
        if (field.starts_with(name)) return std::string(field.substr(name.size()));
        if (tab == std::string_view::npos) return std::nullopt;
        trusted_comment.remove_prefix(tab + 1);
    }
}

}  // namespace updater
