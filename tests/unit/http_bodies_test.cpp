/*
 * Checks the HTTP client's body helpers: status error texts, form encoding, decoding reply bodies
 * as JSON, encoding request bodies, the nesting check run before parsing, and header lookup. Each
 * test builds its Response or text directly, with no connection made.
 */
#include <gtest/gtest.h>

#include "platform/http/client.hpp"

// Statuses 400 to 499 read "client error" and 500 to 599 "server error"; 599 has no reason phrase,
// so its text carries the placeholder instead of a name.
TEST(HttpBodies, StatusErrorTexts) {
    struct Case {
        long status;
        const char* text;
    } cases[] = {
        {404, "HTTP status client error (404 Not Found) for url (https://h/x)"},
        {401, "HTTP status client error (401 Unauthorized) for url (https://h/x)"},
        {502, "HTTP status server error (502 Bad Gateway) for url (https://h/x)"},
        {599, "HTTP status server error (599 <unknown status code>) for url (https://h/x)"},
    };
    for (auto& c : cases) EXPECT_EQ(http::status_error_text(c.status, "https://h/x"), c.text);
}

TEST(HttpBodies, FormEncoding) {
    // A space becomes '+', reserved characters are percent-escaped, and non-ASCII text is escaped
    // byte by byte in UTF-8, so "é" gives %C3%A9; an empty list gives an empty string.
    EXPECT_EQ(http::form_encode({{"grant_type", "refresh_token"}, {"scope", "a b/c"}, {"x", "é&=+"}}),
              "grant_type=refresh_token&scope=a+b%2Fc&x=%C3%A9%26%3D%2B");
    EXPECT_EQ(http::form_encode({}), "");
}

TEST(HttpBodies, JsonBodies) {
    http::Response r;
    r.body = R"({"a":[1,2]})";
    auto ok = http::json_body(r);
    ASSERT_TRUE(ok);
    EXPECT_EQ((*ok)["a"][1], 2);
    r.body = "<html>";
    auto bad = http::json_body(r);
    ASSERT_FALSE(bad);
    EXPECT_NE(bad.error().message.find("parse error"), std::string::npos) << bad.error().message;
    r.body = "\"\xff\"";  // invalid UTF-8 is refused, not thrown
    EXPECT_FALSE(http::json_body(r));

    auto req = http::json_request("PUT", "https://h/", {{"z", 1}, {"a", "\xff"}});
    // Keys come out sorted, "a" before "z", and the invalid byte is replaced by U+FFFD (EF BF BD)
    // rather than failing the request.
    EXPECT_EQ(req.body, "{\"a\":\"\xEF\xBF\xBD\",\"z\":1}");
    EXPECT_EQ(req.method, "PUT");
}

// A refused body must never appear in the error text, whether it is cut off mid-string, followed
// by junk, or not JSON at all.
TEST(HttpBodies, DecodingErrorsQuoteNothingOfTheBody) {
    http::Response r;
    for (const char* body : {R"({"refresh_token":"M.R3_secret-token)",
                             R"({"access_token":"secret-token"} secret-token)", "secret-token"}) {
        r.body = body;
        auto bad = http::json_body(r);
        ASSERT_FALSE(bad) << body;
        EXPECT_EQ(bad.error().message.find("secret-token"), std::string::npos) << bad.error().message;
    }
}

TEST(HttpBodies, NestingBeyondTheLimitIsNotJson) {
    auto nested = [](int depth, const char* open, const char* close) {
        std::string s;
        for (int i = 0; i < depth; ++i) s += open;
        s += "1";
        for (int i = 0; i < depth; ++i) s += close;
        return s;
    };
    // Exactly max_json_depth levels parse, and one more is refused (see the last check); a string
    // holding 100000 '[' adds no depth, because brackets inside a text are not counted.
    EXPECT_TRUE(http::parse_json(nested(max_json_depth, "[", "]")));
    EXPECT_TRUE(http::parse_json(R"({"a":"\"\\)" + std::string(100000, '[') + R"("})"));  // brackets in a text
    // Deep enough that writing the value out would overflow the stack.
    for (auto* open : {"[", "{\"a\":"}) {
        // 200000 levels of arrays, or of objects opened with {"a":, are refused by parse_json, and
        // json_body names the nesting in its error.
        std::string deep = nested(200000, open, open[0] == '[' ? "]" : "}");
        EXPECT_FALSE(http::parse_json(deep));
        http::Response r;
        r.body = deep;
        auto bad = http::json_body(r);
        ASSERT_FALSE(bad);
        EXPECT_NE(bad.error().message.find("nested"), std::string::npos) << bad.error().message;
    }
    EXPECT_FALSE(http::parse_json(nested(max_json_depth + 1, "[", "]")));
}

// Brackets inside a text do not nest; backslashes before a quote decide whether it ends the text.
TEST(HttpBodies, EscapesDecideWhereATextEnds) {
    const std::string deep(max_json_depth + 1, '[');
    const std::pair<std::string, bool> cases[] = {
        {R"(["\\")" + deep, true},    // an escaped backslash: the quote after it ends the text
        {R"(["\"")" + deep, true},    // an escaped quote, then the end
        {R"(["\")" + deep, false},    // an escaped quote: the text goes on
        {R"(["\\\")" + deep, false},  // a backslash pair and an escaped quote
        {R"(["a\\b\"c")" + deep, true}, {"\"" + deep + "\"", false}, {R"({"k":")" + deep + R"("})", false},
        {R"(["")" + deep, true},
    };
    // The text is too deep only when the max_json_depth+1 brackets fall outside a string. In ["\\"
    // the backslash pair escapes itself, so the next quote ends the text and the brackets count;
    // in ["\" the quote is escaped, so the brackets stay inside the text.
    for (const auto& [text, too_deep] : cases) EXPECT_EQ(json_nested_too_deep(text), too_deep) << text.substr(0, 16);
}

TEST(HttpBodies, HeaderLookupIgnoresCase) {
    http::Response r;
    r.headers = {{"content-length", "12"}, {"x-a", "1"}, {"x-a", "2"}};
    EXPECT_EQ(r.header("Content-Length"), "12");
    // Names are stored in lower case and matched without regard to case; of two equal names the
    // first value wins, and a missing name gives an empty result.
    EXPECT_EQ(r.header("X-A"), "1");
    EXPECT_FALSE(r.header("location"));
}
