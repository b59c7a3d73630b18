/*
 * Computes lower-case hexadecimal digests with OpenSSL: SHA-256 when the expected digest has 64
 * characters, SHA-1 otherwise. A Hasher holds a HashState whose deleter, free_state, frees both
 * the context and the state. Callers run hasher_for, then hasher_update any number of times, then
 * hasher_hex once. file_digest streams a file through the same steps and answers nullopt on an
 * open or read failure or on cancel.
 */
#include <fcntl.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <vector>

#include "install/downloads/hashing.hpp"

namespace install {

struct HashState {
    EVP_MD_CTX* ctx = nullptr;
};

namespace {

void free_state(HashState* s) {
    if (s) EVP_MD_CTX_free(s->ctx);
    delete s;
}

// Each byte gives two digits, high nibble first: 0x3c gives "3c".
std::string hex(const unsigned char* bytes, unsigned int n) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out(2 * std::size_t(n), '\0');
    for (std::size_t i = 0; i < n; ++i) {
        out[2 * i] = digits[bytes[i] >> 4];
        out[2 * i + 1] = digits[bytes[i] & 0xf];
    }
    return out;
}

unsigned char lower(unsigned char c) {
    return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}

}  // namespace

Hasher hasher_for(std::string_view expected) {
    Hasher h{{new HashState, free_state}};
    h.state->ctx = EVP_MD_CTX_new();
    // Only the length picks the algorithm: 64 characters is SHA-256's 32 bytes, and any other
    // length, even zero, gives SHA-1.
    EVP_DigestInit_ex(h.state->ctx, expected.size() == 64 ? EVP_sha256() : EVP_sha1(), nullptr);
    return h;
}

void hasher_update(Hasher& h, std::string_view bytes) {
    EVP_DigestUpdate(h.state->ctx, bytes.data(), bytes.size());
}

std::string hasher_hex(Hasher& h) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    // After EVP_DigestFinal_ex the context takes no more updates, so call this once per hasher.
    EVP_DigestFinal_ex(h.state->ctx, out, &n);
    return hex(out, n);
}

std::string digest(std::string_view bytes, std::string_view expected) {
    Hasher h = hasher_for(expected);
    hasher_update(h, bytes);
    return hasher_hex(h);
}

bool digest_equal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(static_cast<unsigned char>(a[i])) != lower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

std::optional<std::string> file_digest(const std::filesystem::path& path, std::string_view expected,
                                       const std::atomic<bool>* cancel) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    Hasher h = hasher_for(expected);
    // Each thread has its own 256 KiB buffer, reused across calls, so concurrent callers never
    // share one.
    thread_local std::vector<char> buf(1 << 18);
    for (;;) {
        // Checked before every read, so hashing a large file stops within one block of cancel.
        if (cancel && cancel->load(std::memory_order_relaxed)) {
            ::close(fd);
            return std::nullopt;
        }
        ssize_t n = ::read(fd, buf.data(), buf.size());
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);  // a folder fails here with EISDIR
            return std::nullopt;
        }
        hasher_update(h, std::string_view(buf.data(), std::size_t(n)));
    }
    ::close(fd);
    return hasher_hex(h);
}

}  // namespace install
