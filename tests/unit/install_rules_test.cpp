/*
 * Tests the rule filter rules_allow, the library selector libs and the string getter s against
 * tables of JSON inputs. The rows fix how this machine is seen: a linux host on x86_64, where a
 * feature counts as on only when its name is in the active list.
 */
#include <gtest/gtest.h>

#include "install/prepare/json.hpp"
#include "install/prepare/rules.hpp"

namespace {

using nlohmann::json;

// One row: the rules member as JSON text, the names of the active features, and the expected
// verdict.
struct RuleCase {
    const char* rules;  // nullptr: no "rules" member
    std::vector<std::string> active;
    bool allowed;
};

TEST(RulesAllow, Table) {
    // An absent or non-array rules member allows, and an empty array disallows. The last matching
    // rule decides, so a later disallow for linux wins. Entries that are not objects, or whose
    // action is not "allow", never allow. The os name and arch are compared case-sensitively, the
    // os version is ignored, and non-string os values or a non-object os are skipped.
    const RuleCase cases[] = {
        {nullptr, {}, true},
        {R"("allow")", {}, true},
        {R"({"action":"allow"})", {}, true},
        {"[]", {}, false},
        {R"([{"action":"allow"}])", {}, true},
        {R"([{"action":"allow"},{"action":"disallow","os":{"name":"osx"}}])", {}, true},
        {R"([{"action":"allow"},{"action":"disallow","os":{"name":"linux"}}])", {}, false},
        {R"([{"action":"allow","os":{"name":"osx"}}])", {}, false},
        {R"([{"action":"allow","os":{"name":"windows"}}])", {}, false},
        {R"([{"action":"deny"}])", {}, false},
        {"[{}]", {}, false},
        {R"(["allow"])", {}, false},
        {"[7]", {}, false},
        {R"([{"action":"allow","os":{"name":"linux","version":"^99"}}])", {}, true},
        {R"([{"action":"allow","os":{"version":"x"}}])", {}, true},
        {R"([{"action":"allow","os":{"arch":"x86_64"}}])", {}, true},
        {R"([{"action":"allow","os":{"arch":"x86"}}])", {}, false},
        {R"([{"action":"allow","os":{"name":"linux","arch":"x86"}}])", {}, false},
        {R"([{"action":"allow","os":{"name":"Linux"}}])", {}, false},
        {R"([{"action":"allow","os":{"arch":"X86_64"}}])", {}, false},
        {R"([{"action":"allow","os":{"name":5,"arch":null}}])", {}, true},
        {R"([{"action":"allow","os":"windows"}])", {}, true},
        {R"([{"action":"allow","features":{}}])", {}, true},
        {R"([{"action":"allow","features":"x"}])", {}, true},
        {R"([{"action":"allow","features":{"has_custom_resolution":true}}])", {}, false},
        {R"([{"action":"allow","features":{"has_custom_resolution":true}}])", {"has_custom_resolution"}, true},
        {R"([{"action":"allow","features":{"has_custom_resolution":true}}])", {"Has_custom_resolution"}, false},
        {R"([{"action":"allow","features":{"f":false}}])", {}, true},
        {R"([{"action":"allow","features":{"f":false}}])", {"f"}, false},
        {R"([{"action":"allow","features":{"f":"yes"}}])", {}, true},
        {R"([{"action":"allow","features":{"f":"yes"}}])", {"f"}, false},
        {R"([{"action":"allow","features":{"a":true,"b":true}}])", {"a"}, false},
        {R"([{"action":"allow","features":{"a":true,"b":false}}])", {"a"}, true},
        {R"([{"action":"allow","os":{"name":"osx"},"features":{"a":true}}])", {"a"}, false},
    };
    // A feature rule matches only when every listed feature that is true is active and every
    // listed feature that is not true is inactive, with case-sensitive names. For example,
    // {"a":true,"b":false} with only "a" active matches. A non-object features value is ignored,
    // and a non-matching os still fails the rule.
    for (const auto& c : cases) {
        // A null pointer stands for a library with no rules member, which differs from a JSON null
        // value.
        json rules = c.rules ? json::parse(c.rules) : json();
        EXPECT_EQ(install::rules_allow(c.rules ? &rules : nullptr, c.active), c.allowed)
            << (c.rules ? c.rules : "absent") << " with " << c.active.size() << " active";
    }
}

// libs keeps, in document order and with duplicates, each entry whose rules allow. Natives
// classifiers for arm64, windows or x86 are dropped, while "natives-linux", a bare "natives-", a
// natives-linux fourth part followed by a fifth part, and a non-natives "linux-arm64" are kept.
// Entries without a string name are also kept.
TEST(Libs, KeepsWhatThisMachineNeedsInOrder) {
    json doc = json::parse(R"({"libraries":[
        {"name":"a:plain:1"},
        {"name":"a:linux:1:natives-linux"},
        {"name":"a:arm:1:natives-linux-arm64"},
        {"name":"a:win32:1:natives-windows-x86"},
        {"name":"a:x86:1:natives-x86"},
        {"name":"a:prefix:1:natives-"},
        {"name":"a:five:1:natives-linux:extra"},
        {"name":"a:fivearm:1:natives-linux-arm64:extra"},
        {"name":"a:other:1:linux-arm64"},
        {"name":"a:mac:1","rules":[{"action":"allow","os":{"name":"osx"}}]},
        {"name":"a:nomac:1","rules":[{"action":"allow"},{"action":"disallow","os":{"name":"osx"}}]},
        {"rules":[{"action":"allow"}]},
        {"name":7},
        {"name":"a:plain:1"}
    ]})");
    std::vector<std::string> kept;
    // A missing name prints as "-" so nameless entries still show in the compared list.
    for (const json* lib : install::libs(doc)) kept.push_back(lib->value("name", json("-")).dump());
    const std::vector<std::string> want = {R"("a:plain:1")",
                                           R"("a:linux:1:natives-linux")",
                                           R"("a:prefix:1:natives-")",
                                           R"("a:five:1:natives-linux:extra")",
                                           R"("a:other:1:linux-arm64")",
                                           R"("a:nomac:1")",
                                           R"("-")",
                                           "7",
                                           R"("a:plain:1")"};
    EXPECT_EQ(kept, want);
    // The entries are the document's own, not copies.
    EXPECT_EQ(install::libs(doc).front(), &doc["libraries"][0]);
}

// A libraries member that is not an array, or a document that is not an object, selects nothing.
TEST(Libs, NoLibrariesSelectsNothing) {
    for (const char* doc : {"{}", R"({"libraries":{}})", R"({"libraries":"x"})", "[]", "null"})
        EXPECT_TRUE(install::libs(json::parse(doc)).empty()) << doc;
}

// s gives the member's text only when the value is an object and the member is a string, and
// otherwise the empty string.
TEST(StringMember, EmptyUnlessATextMember) {
    json v = json::parse(R"({"a":"x","n":1,"o":{},"z":null})");
    EXPECT_EQ(install::s(v, "a"), "x");
    for (const char* key : {"n", "o", "z", "missing"}) EXPECT_EQ(install::s(v, key), "") << key;
    EXPECT_EQ(install::s(json::parse(R"(["a"])"), "a"), "");
    EXPECT_EQ(install::s(json("a"), "a"), "");
}

}  // namespace
