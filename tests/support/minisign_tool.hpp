#pragma once
// Throwaway minisign key pairs and real signatures made by the minisign program.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <sodium.h>

#include "platform/runtime/process.hpp"

struct MinisignKeys {
    std::filesystem::path pub_file, sec_file;
    std::string pubkey_b64;  // the public key file in Base64, as the updater setting holds it
    std::string error;       // set when the minisign program failed
};

inline std::string read_text(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::string to_base64(const std::string& bytes) {
    std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);  // the terminating NUL
    return out;
}

inline MinisignKeys make_minisign_keys(const std::filesystem::path& dir, const std::string& name) {
    std::filesystem::create_directories(dir);
    MinisignKeys k{dir / (name + ".pub"), dir / (name + ".key"), {}, {}};
    runtime::Spec s;
    s.program = "minisign";
    s.args = {"-G", "-f", "-W", "-p", k.pub_file.string(), "-s", k.sec_file.string()};
    auto r = runtime::run_captured(s);
    if (!r || !r->exit.ok()) {
        k.error = "minisign -G failed: " + (r ? r->err : r.error().message);
        return k;
    }
    k.pubkey_b64 = to_base64(read_text(k.pub_file));
    return k;
}

// The signature file text for `file`, or "" when minisign failed.
inline std::string minisign_sign(const MinisignKeys& k, const std::filesystem::path& file,
                                 const std::string& trusted_comment, bool legacy = false) {
    auto sig = file.string() + ".minisig";
    runtime::Spec s;
    s.program = "minisign";
    s.args = {"-S", "-W", "-s", k.sec_file.string(), "-m", file.string(), "-x", sig, "-t", trusted_comment};
    if (legacy) s.args.insert(s.args.begin() + 1, "-l");
    auto r = runtime::run_captured(s);
    if (!r || !r->exit.ok()) return "";
    return read_text(sig);
}
