/*
 * Tests discord::decode_status, which turns a JSON value into a Status, and discord::activity,
 * which builds an activity object from a Status. Two tables drive the decoding tests: accepted
 * inputs with the Status each must yield, and refused inputs with the exact message text. Status
 * is compared with ==, so each decoded value is checked whole.
 */
#include <gtest/gtest.h>

#include "presence/presence.hpp"

using nlohmann::json;

namespace {

// A Status is accepted as an object keyed by member name, or as an array of exactly four in the
// order details, state, party, buttons. State and party may be null or absent; keys the decoder
// does not know are ignored.
TEST(StatusDecoding, AcceptedForms) {
    struct {
        const char* name;
        json value;
        Status want;
    } cases[] = {
        {"object, every member",
         json::parse(R"({"details":"In a match","state":"Ranked","party":[1,2],
                         "buttons":[["Watch","https://a.example/m/1"],["Join","https://b.example"]]})"),
         {"In a match",
          "Ranked",
          std::pair(1, 2),
          {{"Watch", "https://a.example/m/1"}, {"Join", "https://b.example"}}}},
        {"object, optional members absent or null, other keys ignored",
         json::parse(R"({"details":"Online","state":null,"buttons":[],"extra":5})"),
         {"Online", std::nullopt, std::nullopt, {}}},
        {"array of four with nulls",
         json::parse(R"(["Queue",null,null,[]])"),
         {"Queue", std::nullopt, std::nullopt, {}}},
        {"array of four, full",
         json::parse(R"(["Lobby","2v2",[3,4],[["a","b"]]])"),
         {"Lobby", "2v2", std::pair(3, 4), {{"a", "b"}}}},
        {"party at the ends of the range",
         json::parse(R"(["x",null,[-2147483648,2147483647],[]])"),
         {"x", std::nullopt, std::pair(INT32_MIN, INT32_MAX), {}}},
    };
    for (const auto& c : cases) {
        auto got = discord::decode_status(c.value);
        // ASSERT ends the whole test at the first refused case and prints that case's name with
        // the decoder's message.
        ASSERT_TRUE(got) << c.name << ": " << got.error().message;
        EXPECT_EQ(*got, c.want) << c.name;
    }
}

// The messages show the rules: details and buttons are required, party is a pair of 32-bit
// integers, and each button is a pair of strings.
TEST(StatusDecoding, RefusedWithTheDecoderText) {
    struct {
        const char* value;
        const char* message;
    } cases[] = {
        {R"(["Queue",null,[]])", "invalid length 3, expected struct Status with 4 elements"},
        {R"(["Queue",null,null,[],5])", "invalid length 5, expected struct Status with 4 elements"},
        {R"("Online")", "invalid type: string \"Online\", expected struct Status"},
        {R"(7)", "invalid type: integer `7`, expected struct Status"},
        {R"({"buttons":[]})", "missing field `details`"},
        {R"({"details":"Online"})", "missing field `buttons`"},
        {R"({"details":"x","party":[1,null],"buttons":[]})", "invalid type: null, expected i32"},
        {R"({"details":"x","party":[2147483648,4],"buttons":[]})", "invalid value: integer `2147483648`, expected i32"},
        {R"({"details":"x","party":[-2147483649,4],"buttons":[]})",
         "invalid value: integer `-2147483649`, expected i32"},
        {R"({"details":"x","party":[1.5,4],"buttons":[]})", "invalid type: floating point `1.5`, expected i32"},
        {R"({"details":"x","party":[1],"buttons":[]})", "invalid length 1, expected a tuple of size 2"},
        {R"({"details":"x","buttons":[["a","b","c"]]})", "invalid length 3, expected a tuple of size 2"},
        {R"({"details":"x","buttons":[["a",5]]})", "invalid type: integer `5`, expected a string"},
        {R"({"details":"x","buttons":{}})", "invalid type: map, expected a sequence"},
        {R"({"details":5,"buttons":[]})", "invalid type: integer `5`, expected a string"},
        {R"({"details":"x","state":false,"buttons":[]})", "invalid type: boolean `false`, expected a string"},
    };
    for (const auto& c : cases) {
        auto got = discord::decode_status(json::parse(c.value));
        ASSERT_FALSE(got) << c.value;
        EXPECT_EQ(got.error().message, c.message) << c.value;
    }
}

TEST(StatusDecoding, InvalidUtf8InAMessageDoesNotThrow) {
    // A JSON string holding two bytes that are not valid UTF-8. The "Online" case shows a refusal
    // quotes the string it got, so building this message must not throw.
    json v = std::string("\xff\xfe");
    auto got = discord::decode_status(v);
    ASSERT_FALSE(got);
    EXPECT_NE(got.error().message.find("expected struct Status"), std::string::npos);
}

TEST(Activity, FieldsFollowTheStatus) {
    Status full{"In a match", "Ranked", std::pair(1, 2), {{"Watch", "https://a"}, {"Site", "https://b"}}};
    // Details, timestamps.start from the second argument and the fixed large image are always
    // present. Each button becomes a label/url object.
    EXPECT_EQ(discord::activity(full, 1700000000), json::parse(R"({
        "details":"In a match","state":"Ranked","timestamps":{"start":1700000000},
        "assets":{"large_image":"logo"},"party":{"id":"kam","size":[1,2]},
        "buttons":[{"label":"Watch","url":"https://a"},{"label":"Site","url":"https://b"}]})"));
    Status bare{"Online", std::nullopt, std::nullopt, {}};
    // With state and party unset and no buttons, those keys are left out entirely rather than
    // written as null or empty.
    EXPECT_EQ(discord::activity(bare, 5), json::parse(R"({
        "details":"Online","timestamps":{"start":5},"assets":{"large_image":"logo"}})"));
}

}  // namespace
