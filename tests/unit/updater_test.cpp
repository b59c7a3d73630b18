// Version rules, manifest reading, minisign verification with real signatures, package install.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/self_updater/updater.hpp"
#include "support/minisign_tool.hpp"
#include "support/temp_dir.hpp"

namespace fs = std::filesystem;
using self_updater::parse_version;

namespace {

using support::TempDir;

// The temporary stream is closed at the end of the statement, so the file is complete before the
// next line reads it; write errors are not reported.
void write_file(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

}  // namespace

// Accepted texts are three numeric parts without leading zeros, an optional pre-release of
// dot-separated letters, digits and hyphens (numeric ones without leading zeros), and an optional
// build part. Blanks, a "v" and numbers too large for the parser are refused, and to_string gives
// back the exact text, build part included.
TEST(Version, ParsesAndRefuses) {
    struct Case {
        const char* text;
        bool ok;
        const char* printed;
    };
    const Case cases[] = {
        {"0.1.27", true, "0.1.27"},
        {"1.2.3-beta.1+build.007", true, "1.2.3-beta.1+build.007"},
        {"10.20.30-rc-1", true, "10.20.30-rc-1"},
        {"latest", false, ""},
        {"", false, ""},
        {"1.2", false, ""},
        {"1.2.3.4", false, ""},
        {"01.2.3", false, ""},
        {"1.2.3-01", false, ""},  // numeric pre-release with a leading zero
        {"1.2.3-", false, ""},
        {"1.2.3-a..b", false, ""},
        {"1.2.3+", false, ""},
        {"1.2.3-a_b", false, ""},
        {" 1.2.3", false, ""},
        {"v1.2.3", false, ""},  // callers drop the "v" themselves
        {"99999999999999999999.0.0", false, ""},
    };
    for (auto& c : cases) {
        auto v = parse_version(c.text);
        EXPECT_EQ(v.has_value(), c.ok) << c.text;
        // Guarded on both flags so a case the EXPECT above already reported is never dereferenced.
        if (v && c.ok) {
            EXPECT_EQ(self_updater::to_string(*v), c.printed);
        }
        // The error must quote the refused text; for "" this holds trivially, since find("")
        // returns 0.
        if (!v) {
            EXPECT_NE(v.error().message.find(c.text), std::string::npos) << v.error().message;
        }
    }
}

// Pre-releases rank below their release, numeric identifiers compare as numbers (beta.2 <
// beta.11), a shorter identifier list ranks lower (alpha < alpha.1), and a build suffix here ranks
// above the same version without one.
TEST(Version, OrdersAsSemanticVersions) {
    // Each is strictly below the next.
    const char* chain[] = {"0.1.9",       "0.1.27-alpha",   "0.1.27-alpha.1", "0.1.27-alpha.beta",
                           "0.1.27-beta", "0.1.27-beta.2",  "0.1.27-beta.11", "0.1.27-rc.1",
                           "0.1.27",      "0.1.27+build.1", "0.1.28",         "0.2.0",
                           "0.10.0",      "1.0.0"};
    // Writing i + 1 < size keeps the bound from wrapping, and checking both < and > catches
    // operators that disagree.
    for (std::size_t i = 0; i + 1 < std::size(chain); ++i) {
        auto a = parse_version(chain[i]), b = parse_version(chain[i + 1]);
        ASSERT_TRUE(a && b);
        EXPECT_LT(*a, *b) << chain[i] << " < " << chain[i + 1];
        EXPECT_GT(*b, *a) << chain[i + 1] << " > " << chain[i];
    }
    EXPECT_EQ(*parse_version("1.0.0-rc.1+x"), *parse_version("1.0.0-rc.1+x"));
}

// Any number of leading "v"s is dropped before comparing, a pre-release or build suffix makes
// versions differ, and non-version texts such as "nightly" still match themselves.
TEST(Version, SignedVersionMatchesIgnoringLeadingV) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {
        {"0.1.28", "0.1.28", true},   {"v0.1.28", "0.1.28", true},      {"0.1.28", "vv0.1.28", true},
        {"0.1.28", "0.1.29", false},  {"0.1.28", "0.1.28-rc.1", false}, {"0.1.28", "0.1.28+b", false},
        {"nightly", "nightly", true}, {"nightly", "0.1.28", false},     {"", "0.1.28", false},
    };
    for (auto& c : cases) EXPECT_EQ(self_updater::same_version(c.a, c.b), c.same) << c.a << " vs " << c.b;
}

// target_keys lists the AppImage key first, and the first case shows it is preferred when both are
// present. The version comes from "version" or "name", and url and signature come from
// platforms[key] or from the top level.
TEST(Manifest, TargetKeysAndShapes) {
    const auto keys = self_updater::target_keys();
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0], "linux-x86_64-appimage");
    EXPECT_EQ(keys[1], "linux-x86_64");

    const TempDir temp("kam-updater-manifest");
    const auto& dir = temp.path;
    auto k = make_minisign_keys(dir, "k");
    ASSERT_TRUE(k.error.empty()) << k.error;
    write_file(dir / "p", "x");
    // One signature serves every case; the manifest carries the whole minisign output
    // base64-encoded, and the garbage case shows it is parsed while the manifest is read.
    const auto sig = to_base64(minisign_sign(k, dir / "p", "version:1.0.0"));
    auto entry = [&](const std::string& url) { return nlohmann::json{{"url", url}, {"signature", sig}}; };

    struct Case {
        const char* name;
        nlohmann::json doc;
        const char* url;
        const char* error;
    };
    const Case cases[] = {
        {"appimage key wins",
         {{"version", "1.0.0"},
          {"platforms",
           {{"linux-x86_64", entry("https://a/plain")}, {"linux-x86_64-appimage", entry("https://a/img")}}}},
         "https://a/img",
         nullptr},
        {"platform key alone",
         {{"version", "v1.0.0"}, {"platforms", {{"linux-x86_64", entry("https://a/plain")}}}},
         "https://a/plain",
         nullptr},
        {"name for version, top-level target",
         {{"name", "1.0.0"}, {"url", "https://a/top"}, {"signature", sig}},
         "https://a/top",
         nullptr},
        {"no matching target",
         {{"version", "1.0.0"}, {"platforms", {{"windows-x86_64", entry("https://a/w")}}}},
         nullptr,
         "no package for"},
        {"no version", {{"platforms", {{"linux-x86_64", entry("https://a/p")}}}}, nullptr, "names no version"},
        {"not a version", {{"version", "latest"}, {"url", "https://a/p"}, {"signature", sig}}, nullptr, "latest"},
        {"unsigned", {{"version", "1.0.0"}, {"url", "https://a/p"}}, nullptr, "not signed"},
        {"garbage signature",
         {{"version", "1.0.0"}, {"url", "https://a/p"}, {"signature", "bm9wZQ=="}},
         nullptr,
         "invalid signature"},
        {"not an object", nlohmann::json::array({1, 2}), nullptr, "not a JSON object"},
    };
    for (auto& c : cases) {
        auto r = self_updater::parse_manifest(c.doc, keys);
        if (c.url) {
            ASSERT_TRUE(r) << c.name << ": " << r.error().message;
            EXPECT_EQ(r->url, c.url) << c.name;
            EXPECT_EQ(self_updater::to_string(r->version), "1.0.0") << c.name;
        } else {
            ASSERT_FALSE(r) << c.name;
            EXPECT_NE(r.error().message.find(c.error), std::string::npos) << c.name << ": " << r.error().message;
        }
    }
}

// The bare base64 setting and the full .pub file text must parse to the same key and key id, while
// each bad form is refused.
TEST(PublicKey, AcceptsTheSettingFormsAndRefusesOthers) {
    const TempDir temp("kam-updater-pubkey");
    const auto& dir = temp.path;
    auto k = make_minisign_keys(dir, "k");
    ASSERT_TRUE(k.error.empty()) << k.error;
    const auto file = read_text(k.pub_file);
    EXPECT_EQ(k.pubkey_b64.size(), 152u);
    auto a = self_updater::parse_public_key(k.pubkey_b64);
    auto b = self_updater::parse_public_key(file);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->key, b->key);
    EXPECT_EQ(a->key_id, b->key_id);
    for (const char* bad : {"", "not a key", "dW50cnVzdGVkIGNvbW1lbnQ6IHgKUldR"})
        EXPECT_FALSE(self_updater::parse_public_key(bad)) << bad;
}

// Real signatures from the minisign program; each case changes one thing about a good one.
class Signatures : public ::testing::Test {
protected:
    // Shared by every test in the suite and created once in SetUpTestSuite; the unique_ptr keeps
    // the temporary folder's owner alive until the statics are destroyed.
    static inline std::unique_ptr<TempDir> temp;
    static inline fs::path dir;
    static inline MinisignKeys ours, theirs;
    // 70012 bytes, so the 4099-byte feed below takes 17 full blocks (69683 bytes) and a last block
    // of 329.
    static inline std::string package = std::string(70000, 'A') + "the launcher";

    // Key-making errors are stored in the key structs rather than asserted here, and SetUp checks
    // them before each test.
    static void SetUpTestSuite() {
        temp = std::make_unique<TempDir>("kam-updater-sigs");
        dir = temp->path;
        ours = make_minisign_keys(dir, "ours");
        theirs = make_minisign_keys(dir, "theirs");
        write_file(dir / "package", package);
    }
    void SetUp() override {
        ASSERT_TRUE(ours.error.empty()) << ours.error;
        ASSERT_TRUE(theirs.error.empty()) << theirs.error;
    }

    // The parse result is dereferenced unchecked, so this relies on keys from make_minisign_keys
    // parsing, as the PublicKey test shows.
    static self_updater::Updater with_key(const MinisignKeys& k) {
        self_updater::Updater u;
        u.key = *self_updater::parse_public_key(k.pubkey_b64);
        return u;
    }
};

// Each case signs with the given trusted comment, optionally alters the signature text or the
// package bytes, then verifies against release 0.1.28 with our key. The version must be its own
// tab-separated "version:" field: "version:v0.1.28" matches, while a field joined by a blank
// counts as no version at all.
TEST_F(Signatures, OnlyAGoodSignatureNamingTheReleaseIsAccepted) {
    auto replace_line = [](std::string text, int index, const std::string& line) {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        lines[index] = line;
        std::string out;
        for (auto& l : lines) out += l + "\n";
        return out;
    };
    struct Case {
        const char* name;
        const MinisignKeys* signer;
        std::string comment;
        // Legacy asks for a signature over the raw bytes rather than their hash, which is why
        // prehashed must equal !legacy below.
        bool legacy;
        std::function<void(std::string& sig, std::string& bytes)> change;
        const char* error;  // nullptr: accepted
    };
    const auto none = [](std::string&, std::string&) {};
    const std::vector<Case> cases = {
        {"prehashed", &ours, "timestamp:1\tfile:package\tversion:0.1.28", false, none, nullptr},
        {"legacy", &ours, "timestamp:1\tfile:package\tversion:0.1.28", true, none, nullptr},
        {"v prefix in comment", &ours, "version:v0.1.28\ttimestamp:1", false, none, nullptr},
        {"wrong version", &ours, "timestamp:1\tversion:0.1.29", false, none, "for version 0.1.29"},
        {"pre-release of it", &ours, "timestamp:1\tversion:0.1.28-rc.1", false, none, "for version"},
        {"no version field", &ours, "timestamp:1\tfile:package", false, none, "names no version"},
        {"version only mentioned", &ours, "timestamp:1 version:0.1.28", false, none, "names no version"},
        {"flipped package byte", &ours, "version:0.1.28", false,
         [](std::string&, std::string& bytes) { bytes[1234] ^= 0x01; }, "signature is invalid"},
        {"flipped byte, legacy", &ours, "version:0.1.28", true,
         [](std::string&, std::string& bytes) { bytes.back() ^= 0x80; }, "signature is invalid"},
        {"forged trusted comment", &ours, "timestamp:1\tversion:0.1.20", false,
         [&](std::string& sig, std::string&) {
             // Only the trusted comment changes, so the global signature still covers the old one
             // and the check reports a forgery.
             sig = replace_line(sig, 2, "trusted comment: timestamp:1\tversion:0.1.28");
         },
         "forged"},
        {"another key", &theirs, "version:0.1.28", false, none, "another key"},
        {"another key wearing our key id", &theirs, "version:0.1.28", false,
         [&](std::string& sig, std::string&) {
             // A minisign signature is a two-byte algorithm tag, an eight-byte key id and a
             // 64-byte Ed25519 signature; copying our id over theirs at offset 2 gets past the
             // key-id check, so the failure must come from the signature itself.
             std::istringstream in(sig);
             std::string l0, l1;
             std::getline(in, l0);
             std::getline(in, l1);
             auto bin = *self_updater::base64_decode(l1);
             auto our_id = self_updater::parse_public_key(ours.pubkey_b64)->key_id;
             std::copy(our_id.begin(), our_id.end(), bin.begin() + 2);
             sig = replace_line(sig, 1, to_base64(bin));
         },
         "signature is invalid"},
    };
    int n = 0;
    for (auto& c : cases) {
        // Each case signs its own copy of the package, so no case reuses another's file.
        auto file = dir / ("package-" + std::to_string(n++));
        write_file(file, package);
        auto sig_text = minisign_sign(*c.signer, file, c.comment, c.legacy);
        ASSERT_FALSE(sig_text.empty()) << c.name;
        // The change lambda alters this copy only, while the signature was made over the unchanged
        // file.
        std::string bytes = package;
        c.change(sig_text, bytes);
        auto sig = self_updater::parse_signature(sig_text);
        ASSERT_TRUE(sig) << c.name << ": " << sig.error().message;
        EXPECT_EQ(sig->prehashed, !c.legacy) << c.name;
        self_updater::Release release;
        release.version_text = "0.1.28";
        release.version = *parse_version("0.1.28");
        release.signature = *sig;
        // Hashed whole at the check, and block by block as a download takes it: one answer.
        self_updater::Prehash fed;
        self_updater::prehash_start(fed);
        // substr clamps the last block to whatever bytes remain.
        for (std::size_t at = 0; at < bytes.size(); at += 4099)
            self_updater::prehash_add(fed, std::string_view(bytes).substr(at, 4099));
        const auto digest = self_updater::prehash_end(fed);
        // With nullptr, verify_package hashes the bytes itself; with the digest, it uses the hash
        // fed block by block, and both must give the same outcome.
        for (const self_updater::Digest* prehash : {static_cast<const self_updater::Digest*>(nullptr), &digest}) {
            SCOPED_TRACE(prehash ? "hashed per block" : "hashed at the check");
            // Verification always trusts our key, which is why the cases signed with theirs are
            // refused.
            auto r = self_updater::verify_package(with_key(ours), release, bytes, prehash);
            if (!c.error) {
                EXPECT_TRUE(r) << c.name << ": " << r.error().message;
            } else {
                ASSERT_FALSE(r) << c.name;
                EXPECT_NE(r.error().message.find(c.error), std::string::npos) << c.name << ": " << r.error().message;
            }
        }
    }
}

// A prehashed signature is checked against the hash handed in with the bytes: one taken of
// other bytes is refused, so the hash cannot stand in for a package it does not describe.
TEST_F(Signatures, TheHashTakenOnTheWayInIsWhatIsChecked) {
    // Signs the suite's package file, whose bytes equal `package`.
    const auto sig_text = minisign_sign(ours, dir / "package", "version:0.1.28");
    ASSERT_FALSE(sig_text.empty());
    self_updater::Release release;
    release.version_text = "0.1.28";
    release.version = *parse_version("0.1.28");
    release.signature = *self_updater::parse_signature(sig_text);
    auto hash_of = [](std::string_view bytes) {
        self_updater::Prehash h;
        self_updater::prehash_start(h);
        self_updater::prehash_add(h, bytes);
        return self_updater::prehash_end(h);
    };
    std::string other = package;
    // One bit of the first byte flips, so the two digests differ.
    other[0] ^= 0x01;
    const auto right = hash_of(package), wrong = hash_of(other);
    // The bytes are the real package both times, so the refusal with the wrong hash shows the hash
    // handed in is what gets checked, not a fresh hash of the bytes.
    EXPECT_TRUE(self_updater::verify_package(with_key(ours), release, package, &right));
    auto r = self_updater::verify_package(with_key(ours), release, package, &wrong);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "the package signature is invalid");
}

TEST_F(Signatures, MalformedFilesAreRefused) {
    write_file(dir / "m", package);
    const auto good = minisign_sign(ours, dir / "m", "version:0.1.28");
    ASSERT_FALSE(good.empty());
    // The last case turns the seven characters "trusted" into "tristed", so the third line's label
    // no longer matches.
    const std::string cases[] = {
        "",
        good.substr(0, good.find("trusted comment:")),             // two lines
        "untrusted comment: x\nRUQ=\ntrusted comment: x\nAAAA\n",  // short signature line
        std::string(good).replace(good.find("trusted comment:"), 7, "tristed"),
    };
    for (auto& c : cases) EXPECT_FALSE(self_updater::parse_signature(c)) << c;
}

// Installing through the symlink must keep the link and rewrite the file it points at, with mode
// 0755 where it had 0600.
TEST(InstallAppImage, ReplacesThePackageWithExactlyTheBytes) {
    const TempDir temp("kam-updater-install");
    const auto& dir = temp.path;
    const auto pkg = dir / "KaM-Launcher.AppImage";
    write_file(pkg, "old package");
    ::chmod(pkg.c_str(), 0600);
    fs::create_directories(dir / "bin");
    fs::create_symlink(pkg, dir / "bin" / "kam");

    std::string bytes(300000, '\0');
    // Because 31 is odd, i * 31 + 7 runs through all 256 byte values, NUL included (i = 0 gives 7,
    // i = 1 gives 38), so any text handling or truncation would show.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 31 + 7);
    // Through the link: the link stays, the package it points at is replaced.
    auto r = self_updater::install_appimage(dir / "bin" / "kam", bytes);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_TRUE(fs::is_symlink(dir / "bin" / "kam"));
    EXPECT_EQ(read_text(pkg), bytes);
    struct stat st {};
    ASSERT_EQ(::stat(pkg.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    // Nothing is left beside it.
    int entries = 0;
    // Counts everything except "bin", so a leftover temporary file beside the package would make
    // this 2.
    for (auto& e : fs::directory_iterator(dir)) entries += e.path().filename() != "bin";
    EXPECT_EQ(entries, 1);
}

TEST(InstallAppImage, FailureLeavesNothingBehind) {
    const TempDir temp("kam-updater-install-fail");
    const auto& dir = temp.path;
    // A missing package fails; the message is not checked here.
    EXPECT_FALSE(self_updater::install_appimage(dir / "missing.AppImage", "new"));
    // A folder in the package's place: the rename fails, the temp file goes away.
    fs::create_directories(dir / "pkg.AppImage" / "inside");
    auto r = self_updater::install_appimage(dir / "pkg.AppImage", "new");
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().message.find("cannot replace"), std::string::npos) << r.error().message;
    EXPECT_TRUE(fs::is_directory(dir / "pkg.AppImage" / "inside"));
    // Only the folder remains, so the temporary file written before the failed rename was removed.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}
