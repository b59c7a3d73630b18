// Signature and public key files read as the minisign program reads them: each case edits a
// real signature or key file, and our check must answer as `minisign -V` does on the same files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

#include <sodium.h>

#include "platform/self_updater/minisign.hpp"
#include "support/minisign_tool.hpp"
#include "support/temp_dir.hpp"

namespace fs = std::filesystem;

namespace {

// Written in binary mode so CR and NUL bytes reach the file unchanged.
void write_file(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

// getline drops each LF but keeps a CR before it, and a last line without a newline is still
// returned.
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// end is added after every line, including the last, so joined files always end with a line end.
std::string join(const std::vector<std::string>& lines, const std::string& end = "\n") {
    std::string out;
    for (auto& l : lines) out += l + end;
    return out;
}

std::string base64_of(const std::string& bytes) {
    return to_base64(bytes);
}

// Callers pass only valid Base64, since the decoded value is used without a check.
std::string bytes_of(const std::string& b64) {
    return *self_updater::base64_decode(b64);
}

// The same bytes in Base64 with an unused low bit of the last character set.
std::string non_canonical(std::string b64) {
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // The last character that is not "=" is the final data character before any padding.
    const auto last = b64.find_last_not_of('=');
    // XOR with 1 picks the neighbouring character in the alphabet, for example 'A' (index 0)
    // becomes 'B' (index 1). Its low bit carries no data only because both the signature and the
    // global signature end in padding.
    b64[last] = alphabet[alphabet.find(b64[last]) ^ 1];
    return b64;
}

// The Ed25519 secret key of a key pair made with -W (stored unencrypted).
std::string secret_key(const MinisignKeys& k) {
    // The second line of the secret key file is Base64 and is decoded whole before the key is cut
    // out of it.
    const auto raw = bytes_of(split_lines(read_text(k.sec_file)).at(1));
    return raw.substr(62, crypto_sign_SECRETKEYBYTES);
}

// One row: the signature file text, the public key file text, and the verdict expected from
// minisign.
struct Case {
    const char* name;
    std::string signature;  // the signature file
    std::string key;        // the public key file
    bool minisign_takes;    // what `minisign -V` answers on them
};

}  // namespace

// The test checks twice per row: minisign's own answer against the table, then our parse and
// verify against what minisign actually did.
TEST(MinisignFiles, OurCheckAnswersAsMinisignDoes) {
    const support::TempDir temp("kam-minisign-files");
    const auto& dir = temp.path;
    const auto k = make_minisign_keys(dir, "k");
    const auto other = make_minisign_keys(dir, "other");
    ASSERT_TRUE(k.error.empty()) << k.error;
    ASSERT_TRUE(other.error.empty()) << other.error;
    std::string package(50000, 'p');
    package += "the launcher";
    write_file(dir / "package", package);
    // Three signatures over the same package: a current one whose trusted comment holds a tab, a
    // legacy one, and one made with the other key.
    const std::string good = minisign_sign(k, dir / "package", "timestamp:1\tversion:0.1.28");
    const std::string legacy = minisign_sign(k, dir / "package", "version:0.1.28", true);
    const std::string by_other = minisign_sign(other, dir / "package", "version:0.1.28");
    ASSERT_FALSE(good.empty() || legacy.empty() || by_other.empty());
    const std::string pub = read_text(k.pub_file);
    // S holds the four signature lines (untrusted comment, signature, trusted comment, global
    // signature), and P holds the two key file lines.
    const auto S = split_lines(good), P = split_lines(pub);
    ASSERT_EQ(S.size(), 4u);
    ASSERT_EQ(P.size(), 2u);
    const std::string sk = secret_key(k);

    // A signature file whose trusted comment line is `line`, its global signature made over
    // `signed_comment`: a trusted comment changed by someone who holds the key.
    auto resigned = [&](const std::string& line, const std::string& signed_comment) {
        // Past the first ten bytes of the decoded signature line, which hold the two-byte
        // algorithm and the key id, lies the Ed25519 signature. The global signature covers that
        // signature followed by the trusted comment text.
        std::string message = bytes_of(S[1]).substr(10) + signed_comment;
        unsigned char global[crypto_sign_BYTES];
        crypto_sign_detached(global, nullptr, reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                             reinterpret_cast<const unsigned char*>(sk.data()));
        // The first two lines are kept as made, so only the trusted comment and its global
        // signature change.
        return S[0] + "\n" + S[1] + "\n" + line + "\n" +
               base64_of(std::string(reinterpret_cast<char*>(global), sizeof global)) + "\n";
    };
    // Pads the comment so that "trusted comment: " (17 bytes) plus the comment is exactly
    // line_length bytes; for 8190 that is the 15-byte prefix plus 8158 'x' bytes.
    auto comment_of = [](std::size_t line_length) {
        std::string c = "version:0.1.28\t";
        return c + std::string(line_length - c.size() - 17, 'x');
    };
    // Replaces one line of the good signature and rejoins all four with LF.
    auto with_line = [&](std::size_t index, const std::string& line) {
        auto lines = S;
        lines[index] = line;
        return join(lines);
    };
    // "untrusted comment: " is 19 bytes, so the whole line is exactly line_length bytes.
    auto untrusted_of = [](std::size_t line_length) {
        return "untrusted comment: " + std::string(line_length - 19, 'u');
    };
    // The raw decoded bytes let rows build lines of the wrong length or with another algorithm.
    const std::string sig_bytes = bytes_of(S[1]);
    const std::string key_bytes = bytes_of(P[1]);
    // Keeps the key file's comment line and swaps only the key line.
    auto key_with = [&](const std::string& line) { return P[0] + "\n" + line + "\n"; };

    // Each row edits one thing. An untrusted comment line passes at 1022 bytes and fails at 1023,
    // a trusted comment line passes at 8190 and fails at 8191, and a final CR counts toward each
    // limit. A CR inside the trusted comment ends the signed text, while a NUL there fails even
    // when the text before it is the signed one. After the global signature or the key, a CR or a
    // NUL ends the value and the rest is ignored.
    const std::vector<Case> cases = {
        // Whole files
        {"as made", good, pub, true},
        {"legacy signature", legacy, pub, true},
        {"CR LF line ends", join(S, "\r\n"), pub, true},
        {"CR CR LF line ends", join(S, "\r\r\n"), pub, false},
        {"no newline at the end", good.substr(0, good.size() - 1), pub, true},
        {"a fifth line", good + "more text\n", pub, true},
        {"a blank line after", good + "\n", pub, true},
        {"a blank line before", "\n" + good, pub, false},
        {"a blank line between", S[0] + "\n\n" + join({S[1], S[2], S[3]}), pub, false},
        {"CR line ends only", join(S, "\r"), pub, false},
        {"three lines", join({S[0], S[1], S[2]}), pub, false},
        {"three lines, no newline", S[0] + "\n" + S[1] + "\n" + S[2], pub, false},
        {"empty", "", pub, false},
        // Untrusted comment
        {"untrusted comment: without its space", with_line(0, "untrusted comment:x"), pub, false},
        {"untrusted comment: alone", with_line(0, "untrusted comment:"), pub, false},
        {"untrusted comment, empty", with_line(0, "untrusted comment: "), pub, true},
        {"first line no comment", with_line(0, "hello"), pub, false},
        {"Untrusted in capitals", with_line(0, "Untrusted comment: x"), pub, false},
        {"untrusted comment of 1022 bytes", with_line(0, untrusted_of(1022)), pub, true},
        {"untrusted comment of 1023 bytes", with_line(0, untrusted_of(1023)), pub, false},
        {"untrusted comment of 1025 bytes", with_line(0, untrusted_of(1025)), pub, false},
        {"untrusted comment of 1021 bytes and CR", with_line(0, untrusted_of(1021) + "\r"), pub, true},
        {"untrusted comment of 1022 bytes and CR", with_line(0, untrusted_of(1022) + "\r"), pub, false},
        {"untrusted comment holding a CR", with_line(0, "untrusted comment: a\rb"), pub, true},
        {"untrusted comment holding a NUL", with_line(0, std::string("untrusted comment: a\0b", 22)), pub, false},
        {"untrusted comment ending CR CR", with_line(0, S[0] + "\r\r"), pub, true},
        // Signature line
        {"a space after the signature", with_line(1, S[1] + " "), pub, false},
        {"two spaces after the signature", with_line(1, S[1] + "  "), pub, false},
        {"a tab after the signature", with_line(1, S[1] + "\t"), pub, false},
        {"a space before the signature", with_line(1, " " + S[1]), pub, false},
        {"a space inside the signature", with_line(1, S[1].substr(0, 20) + " " + S[1].substr(20)), pub, false},
        {"a CR inside the signature", with_line(1, S[1].substr(0, 20) + "\r" + S[1].substr(20)), pub, false},
        {"a NUL after the signature", with_line(1, S[1] + std::string(1, '\0')), pub, false},
        {"signature ending CR", with_line(1, S[1] + "\r"), pub, true},
        {"signature ending CR CR", with_line(1, S[1] + "\r\r"), pub, false},
        {"signature in non-canonical Base64", with_line(1, non_canonical(S[1])), pub, true},
        {"signature without padding", with_line(1, S[1].substr(0, S[1].size() - 1)), pub, false},
        {"signature of 73 bytes", with_line(1, base64_of(sig_bytes.substr(0, 73))), pub, false},
        {"signature of 75 bytes", with_line(1, base64_of(sig_bytes + "x")), pub, false},
        {"unknown algorithm", with_line(1, base64_of("EE" + sig_bytes.substr(2))), pub, false},
        {"URL-safe alphabet",
         with_line(1,
                   [&] {
                       // minisign's answer depends on whether the line holds '+' or '/' at all:
                       // with neither, the swap changes nothing and the row expects acceptance.
                       auto s = S[1];
                       for (auto& c : s) c = c == '+' ? '-' : c == '/' ? '_' : c;
                       return s;
                   }()),
         pub, S[1].find_first_of("+/") == std::string::npos},
        // Trusted comment
        {"trusted comment: without its space", with_line(2, "trusted comment:" + S[2].substr(17)), pub, false},
        {"Trusted in capitals", with_line(2, "T" + S[2].substr(1)), pub, false},
        {"trusted comment changed", with_line(2, "trusted comment: version:0.1.29"), pub, false},
        {"re-signed, empty", resigned("trusted comment: ", ""), pub, true},
        {"re-signed, line of 8190 bytes", resigned("trusted comment: " + comment_of(8190), comment_of(8190)), pub,
         true},
        {"re-signed, line of 8191 bytes", resigned("trusted comment: " + comment_of(8191), comment_of(8191)), pub,
         false},
        {"re-signed, line of 9000 bytes", resigned("trusted comment: " + comment_of(9000), comment_of(9000)), pub,
         false},
        {"re-signed, 8189 bytes and CR", resigned("trusted comment: " + comment_of(8189) + "\r", comment_of(8189)), pub,
         true},
        {"re-signed, 8190 bytes and CR", resigned("trusted comment: " + comment_of(8190) + "\r", comment_of(8190)), pub,
         false},
        {"re-signed holding a CR", resigned("trusted comment: version:0.1.28\rx", "version:0.1.28\rx"), pub, false},
        {"re-signed before a CR", resigned("trusted comment: version:0.1.28\rx", "version:0.1.28"), pub, true},
        {"re-signed ending CR", resigned("trusted comment: version:0.1.28\r", "version:0.1.28\r"), pub, false},
        {"re-signed before a NUL", resigned(std::string("trusted comment: version:0.1.28\0x", 33), "version:0.1.28"),
         pub, false},
        {"re-signed, spaces kept", resigned("trusted comment:  version:0.1.28 ", " version:0.1.28 "), pub, true},
        {"trusted comment ending CR CR", with_line(2, S[2] + "\r\r"), pub, true},
        // Global signature
        {"a space after the global signature", with_line(3, S[3] + " "), pub, false},
        {"a space before the global signature", with_line(3, " " + S[3]), pub, false},
        {"global signature, CR and more", with_line(3, S[3] + "\rmore"), pub, true},
        {"global signature, NUL and more", with_line(3, S[3] + std::string(1, '\0') + "more"), pub, true},
        {"global signature ending CR CR", with_line(3, S[3] + "\r\r"), pub, true},
        {"global signature in non-canonical Base64", with_line(3, non_canonical(S[3])), pub, true},
        {"global signature without padding", with_line(3, S[3].substr(0, S[3].size() - 2)), pub, false},
        {"global signature with more padding", with_line(3, S[3] + "="), pub, false},
        {"global signature of 63 bytes", with_line(3, base64_of(bytes_of(S[3]).substr(0, 63))), pub, false},
        {"global signature empty", with_line(3, ""), pub, false},
        // Public key file
        {"key: CR LF line ends", good, join(P, "\r\n"), true},
        {"key: CR CR LF line ends", good, join(P, "\r\r\n"), true},
        {"key: only the key line", good, P[1] + "\n", false},
        {"key: first line no comment", good, "hello\n" + P[1] + "\n", true},
        {"key: first line empty", good, "\n" + P[1] + "\n", true},
        {"key: untrusted comment: without its space", good, "untrusted comment:x\n" + P[1] + "\n", true},
        {"key: a third line", good, pub + "third\n", true},
        {"key: no newline at the end", good, pub.substr(0, pub.size() - 1), true},
        {"key: a blank line before", good, "\n" + pub, false},
        {"key: a space after the key", good, key_with(P[1] + " "), false},
        {"key: a space inside the key", good, key_with(P[1].substr(0, 10) + " " + P[1].substr(10)), false},
        {"key: CR and more after the key", good, key_with(P[1] + "\r" + std::string(3000, 'z')), true},
        {"key: NUL and more after the key", good, key_with(P[1] + std::string(1, '\0') + "more"), true},
        {"key: first line of 1022 bytes", good, std::string(1022, 'c') + "\n" + P[1] + "\n", true},
        {"key: first line of 1023 bytes", good, std::string(1023, 'c') + "\n" + P[1] + "\n", false},
        {"key: 1023 bytes, then the key", good, std::string(1023, 'c') + P[1] + "\n", true},
        {"key: CR line ends only", good, join(P, "\r"), false},
        {"key: empty", good, "", false},
        {"key: unknown algorithm", good, key_with(base64_of("EE" + key_bytes.substr(2))), false},
        {"key: 41 bytes", good, key_with(base64_of(key_bytes.substr(0, 41))), false},
        {"key: another key", good, read_text(other.pub_file), false},
        // Signed by another key
        {"signed with another key", by_other, pub, false},
    };

    // The same two files are rewritten for every row.
    const fs::path sig_file = dir / "case.minisig", key_file = dir / "case.pub";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(sig_file, c.signature);
        write_file(key_file, c.key);
        runtime::Spec spec;
        spec.program = "minisign";
        // minisign verifies (-V) quietly (-q) using the public key file (-p), the package (-m) and
        // the signature file (-x), and a successful exit means it accepted them.
        spec.args = {"-V", "-q", "-p", key_file.string(), "-m", (dir / "package").string(), "-x", sig_file.string()};
        auto run = runtime::run_captured(spec);
        // Failing to run minisign stops the test, which is not the same as minisign refusing the
        // files.
        ASSERT_TRUE(run) << run.error().message;
        const bool minisign_takes = run->exit.ok();
        EXPECT_EQ(minisign_takes, c.minisign_takes) << run->err;

        // Our check runs in order: parse the key, parse the signature, then verify against the
        // package bytes, keeping the first error for the failure message.
        std::string why;
        bool ours = false;
        auto key = self_updater::parse_public_key(base64_of(c.key));  // as the setting holds it
        auto sig = self_updater::parse_signature(c.signature);
        if (!key) why = key.error().message;
        else if (!sig) why = sig.error().message;
        else if (auto v = self_updater::verify(*key, *sig, package); !v) why = v.error().message;
        else ours = true;
        // Ours is compared with minisign's actual answer rather than the table, so a wrong table
        // entry fails only the earlier check.
        EXPECT_EQ(ours, minisign_takes) << "ours: " << (ours ? "accepted" : why) << "; minisign: " << run->err;
    }
}
