/*
 * Checks the install hashing helpers and the JSON file reader. The length of the expected digest
 * picks the algorithm, so the same expected text drives digest, the incremental
 * hasher_for/hasher_update/hasher_hex steps and file_digest. digest_equal compares hex text, and
 * read_json returns either a value or an error whose message is the JSON library's own text or a
 * fixed nesting message.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "install/prepare/json.hpp"
#include "install/downloads/hashing.hpp"

namespace {

namespace fs = std::filesystem;

// The 40 and 64 character lengths of these expectations are what choose SHA-1 or SHA-256.
const std::string sha1_abc = "a9993e364706816aba3e25717850c26c9cd0d89d";
const std::string sha256_abc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

TEST(Digest, AlgorithmChosenByExpectedLength) {
    const std::pair<std::string, std::string> cases[] = {
        {sha1_abc, sha1_abc},
        {sha256_abc, sha256_abc},
        {"", sha1_abc},
        {std::string(63, 'a'), sha1_abc},
        {std::string(65, 'a'), sha1_abc},
        {std::string(64, 'X'), sha256_abc},
    };
    // Only a length of exactly 64 selects SHA-256, whatever the characters are (64 'X' works); 63,
    // 65 and empty fall back to SHA-1.
    for (const auto& [expected, want] : cases) EXPECT_EQ(install::digest("abc", expected), want) << expected.size();
    // Empty input with an empty expectation takes the SHA-1 path.
    EXPECT_EQ(install::digest("", ""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

TEST(Digest, IncrementalMatchesWhole) {
    std::string data;
    // char(i * 31) wraps around, so all byte values appear in the 100000 bytes.
    for (int i = 0; i < 100000; ++i) data += char(i * 31);
    for (const std::string& expected : {sha1_abc, sha256_abc}) {
        install::Hasher h = install::hasher_for(expected);
        // Pieces of 777 bytes, the last only 544 (100000 = 128 × 777 + 544), since substr stops at
        // the end; the result must match one whole digest.
        for (std::size_t at = 0; at < data.size(); at += 777)
            install::hasher_update(h, std::string_view(data).substr(at, 777));
        EXPECT_EQ(install::hasher_hex(h), install::digest(data, expected));
    }
}

TEST(Digest, ComparisonIgnoresAsciiCaseOnly) {
    const std::tuple<std::string, std::string, bool> cases[] = {
        {sha1_abc, sha1_abc, true},
        {"A9993E364706816ABA3E25717850C26C9CD0D89D", sha1_abc, true},
        {sha1_abc.substr(0, 39), sha1_abc, false},
        {"", sha1_abc, false},
        {"", "", true},
        {"a9993e364706816aba3e25717850c26c9cd0d89e", sha1_abc, false},
        {"@", "`", false},  // differ by the case bit but are no letters
        {"[", "{", false},
    };
    for (const auto& [a, b, equal] : cases) {
        EXPECT_EQ(install::digest_equal(a, b), equal) << a << " vs " << b;
        // Checked in both argument orders, since equality must not depend on which side is which.
        EXPECT_EQ(install::digest_equal(b, a), equal) << b << " vs " << a;
    }
}

struct TempDir {
    // One folder per process, made on construction and removed with its contents when the object
    // goes out of scope.
    fs::path path = fs::temp_directory_path() / ("kam-digest-" + std::to_string(::getpid()));
    TempDir() { fs::create_directories(path); }
    ~TempDir() { fs::remove_all(path); }
};

TEST(FileDigest, NothingForWhatCannotBeRead) {
    TempDir dir;
    std::ofstream(dir.path / "f") << "abc";
    EXPECT_EQ(install::file_digest(dir.path / "f", sha1_abc), sha1_abc);
    EXPECT_EQ(install::file_digest(dir.path / "missing", sha1_abc), std::nullopt);
    // A missing path and a folder both give nullopt rather than an error.
    EXPECT_EQ(install::file_digest(dir.path, sha1_abc), std::nullopt);
}

TEST(ReadJson, ValueOrTheReason) {
    TempDir dir;
    const std::pair<const char*, const char*> ok[] = {
        {"doc", " \n {\"a\": [1, 2]} \n"}, {"num", "5"}, {"str", "\"x\""}};
    for (auto [name, text] : ok) {
        std::ofstream(dir.path / name) << text;
        auto v = install::read_json(dir.path / name);
        ASSERT_TRUE(v) << name << ": " << v.error().message;
        EXPECT_EQ(*v, nlohmann::json::parse(text));
    }
    // Empty text, a truncated object, two documents, a cut-off keyword and invalid UTF-8 in a
    // string must each be refused.
    for (const char* text : {"", "{\"a\":", "{} {}", "nul", "\"\xff\""}) {
        std::ofstream(dir.path / "bad", std::ios::trunc) << text;
        auto v = install::read_json(dir.path / "bad");
        ASSERT_FALSE(v) << text;
        std::string reader;  // the JSON reader's own text, nothing in front of it
        try {
            [[maybe_unused]] const auto parsed = nlohmann::json::parse(std::string(text));
        } catch (const nlohmann::json::exception& e) {
            reader = e.what();
        }
        // The message must be exactly the text the library throws for the same input.
        EXPECT_EQ(v.error().message, reader) << text;
    }
    // The nesting limit of HTTP replies holds for files too: 512 levels read, 513 refused.
    for (int depth : {512, 513, 100000}) {
        std::ofstream(dir.path / "deep", std::ios::trunc) << std::string(depth, '[') + std::string(depth, ']');
        auto v = install::read_json(dir.path / "deep");
        EXPECT_EQ(v.has_value(), depth <= 512) << depth;
        if (!v) {
            EXPECT_EQ(v.error().message, "nested more than 512 levels deep");
        }
    }
    auto missing = install::read_json(dir.path / "missing.json");
    ASSERT_FALSE(missing);
    // A missing file reports the system's reason for failing to open it.
    EXPECT_NE(missing.error().message.find("No such file"), std::string::npos) << missing.error().message;
    EXPECT_FALSE(install::read_json(dir.path));  // a folder
}

}  // namespace
