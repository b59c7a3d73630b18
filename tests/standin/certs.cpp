// The test CAs and server certificates, made with OpenSSL when first needed.
#include "standin/certs.hpp"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <fcntl.h>
#include <sys/file.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <vector>
#include <unistd.h>

namespace standin {

namespace {

EVP_PKEY* make_key() {
    EVP_PKEY* k = EVP_EC_gen("P-256");
    if (!k) throw std::runtime_error("stand-in: cannot make a key");
    return k;
}

void add_ext(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext) throw std::runtime_error("stand-in: bad certificate extension");
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

X509* make_cert(const char* cn, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuer_key, bool ca) {
    static long serial = 1;
    X509* c = X509_new();
    X509_set_version(c, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(c), serial++ * 1000 + (getpid() % 1000));
    X509_gmtime_adj(X509_getm_notBefore(c), -3600);
    X509_gmtime_adj(X509_getm_notAfter(c), 60L * 60 * 24 * 30);
    X509_set_pubkey(c, key);
    X509_NAME* name = X509_get_subject_name(c);
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("KaM stand-in"), -1, -1,
                               0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
    X509* signer = issuer ? issuer : c;
    X509_set_issuer_name(c, X509_get_subject_name(signer));
    if (ca) {
        add_ext(c, signer, NID_basic_constraints, "critical,CA:TRUE");
        add_ext(c, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
        add_ext(c, signer, NID_subject_key_identifier, "hash");
    } else {
        add_ext(c, signer, NID_basic_constraints, "critical,CA:FALSE");
        add_ext(c, signer, NID_key_usage, "critical,digitalSignature,keyEncipherment");
        add_ext(c, signer, NID_ext_key_usage, "serverAuth");
        // 127.0.0.2 and on: the latency benchmark gives each service an address of its own.
        add_ext(c, signer, NID_subject_alt_name,
                "IP:127.0.0.1,IP:127.0.0.2,IP:127.0.0.3,IP:127.0.0.4,IP:127.0.0.5,IP:127.0.0.6,IP:127.0.0.7,"
                "IP:127.0.0.8,IP:127.0.0.9,IP:::1,DNS:localhost");
        add_ext(c, signer, NID_subject_key_identifier, "hash");
        add_ext(c, signer, NID_authority_key_identifier, "keyid:always");
    }
    if (!X509_sign(c, issuer_key ? issuer_key : key, EVP_sha256()))
        throw std::runtime_error("stand-in: cannot sign a certificate");
    return c;
}

std::string pem_of(X509* c) {
    BIO* b = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(b, c);
    char* data = nullptr;
    long n = BIO_get_mem_data(b, &data);
    std::string out(data, static_cast<std::size_t>(n));
    BIO_free(b);
    return out;
}

// The CA files live until the test process ends.
struct TempDirs {
    std::mutex m;
    std::vector<std::string> dirs;
    ~TempDirs() {
        std::error_code ec;
        for (auto& d : dirs) std::filesystem::remove_all(d, ec);
    }
};
TempDirs& temp_dirs() {
    static TempDirs t;
    return t;
}

struct Authority {
    EVP_PKEY* ca_key;
    X509* ca;
    EVP_PKEY* server_key;
    X509* server;
    Ca files;
};

std::string& kept_ca_path() {
    static std::string path;
    return path;
}

template <class T, class Read>
T* read_pem(const std::string& path, Read read) {
    BIO* b = BIO_new_file(path.c_str(), "r");
    if (!b) return nullptr;
    T* out = read(b, nullptr, nullptr, nullptr);
    BIO_free(b);
    return out;
}

// The kept CA, when its files are there, belong together and stay valid for a day more.
bool load_kept(const std::string& path, Authority& a) {
    a.ca = read_pem<X509>(path, PEM_read_bio_X509);
    a.ca_key = read_pem<EVP_PKEY>(path + ".key", PEM_read_bio_PrivateKey);
    time_t tomorrow = std::time(nullptr) + 24 * 3600;
    if (a.ca && a.ca_key && X509_check_private_key(a.ca, a.ca_key) == 1 &&
        X509_cmp_time(X509_get0_notAfter(a.ca), &tomorrow) > 0)
        return true;
    X509_free(a.ca);
    EVP_PKEY_free(a.ca_key);
    a.ca = nullptr;
    a.ca_key = nullptr;
    return false;
}

// Written beside, then renamed: a reader never sees half a file.
void write_whole(const std::string& path, const std::string& text, bool secret) {
    const std::string tmp = path + ".new";
    {
        std::ofstream out(tmp, std::ios::trunc);
        if (secret)
            std::filesystem::permissions(tmp, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        out << text;
        if (!out) throw std::runtime_error("stand-in: cannot write " + tmp);
    }
    std::filesystem::rename(tmp, path);
}

void keep(const std::string& path, Authority& a) {
    std::filesystem::path p(path);
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
    // Two worlds starting at once agree on one CA.
    const int lock = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock < 0 || ::flock(lock, LOCK_EX) != 0) throw std::runtime_error("stand-in: cannot lock " + path);
    if (!load_kept(path, a)) {
        a.ca_key = make_key();
        a.ca = make_cert("KaM stand-in test CA", a.ca_key, nullptr, nullptr, true);
        BIO* b = BIO_new(BIO_s_mem());
        PEM_write_bio_PrivateKey(b, a.ca_key, nullptr, nullptr, 0, nullptr, nullptr);
        char* data = nullptr;
        long n = BIO_get_mem_data(b, &data);
        std::string key(data, static_cast<std::size_t>(n));
        BIO_free(b);
        write_whole(path + ".key", key, true);
        write_whole(path, pem_of(a.ca), false);
    }
    ::close(lock);
}

Authority make_authority(const char* name, const std::string& kept = {}) {
    Authority a{};
    if (!kept.empty()) {
        keep(kept, a);
    } else {
        a.ca_key = make_key();
        a.ca = make_cert(name, a.ca_key, nullptr, nullptr, true);
    }
    a.server_key = make_key();
    a.server = make_cert("127.0.0.1", a.server_key, a.ca, a.ca_key, false);
    a.files.cert_pem = pem_of(a.ca);
    if (!kept.empty()) {
        a.files.cert_file = kept;
        return a;
    }
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/kam-ca-XXXXXX";
    if (!mkdtemp(dir.data())) throw std::runtime_error("stand-in: cannot make a temp folder");
    {
        std::lock_guard l(temp_dirs().m);
        temp_dirs().dirs.push_back(dir);
    }
    a.files.cert_file = dir + "/ca.pem";
    std::ofstream(a.files.cert_file) << a.files.cert_pem;
    return a;
}

const Authority& authority(bool trusted) {
    static std::once_flag t_once, u_once;
    static Authority t, u;
    if (trusted) {
        std::call_once(t_once, [] { t = make_authority("KaM stand-in test CA", kept_ca_path()); });
        return t;
    }
    std::call_once(u_once, [] { u = make_authority("KaM stand-in untrusted CA"); });
    return u;
}

}  // namespace

const Ca& test_ca() {
    return authority(true).files;
}

void keep_ca(const std::string& path) {
    kept_ca_path() = path;
    (void)authority(true);
}

ServerIdentity server_identity(bool trusted) {
    auto& a = authority(trusted);
    return {a.server, a.server_key};
}

}  // namespace standin
