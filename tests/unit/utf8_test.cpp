// UTF-8 checks and trimming of Unicode white space.
#include <gtest/gtest.h>

#include "platform/text/utf8.hpp"

TEST(Utf8, TrimAndValidity) {
    struct Trim {
        std::string in, out;
    } trims[] = {
        {"  /games/kam\n", "/games/kam"},
        {"\r\n\t/a b\r\n", "/a b"},
        {"\u00a0\u3000/x\u2028\u0085", "/x"},
        {"\u200b/x", "\u200b/x"},  // zero-width space is not white space
        {" \n ", ""},
        {"", ""},
    };
    for (auto& t : trims) EXPECT_EQ(trim_unicode_space(t.in), t.out) << t.in;

    EXPECT_TRUE(utf8_valid("h\u00e9\u20ac\U0001F600"));
    for (std::string bad : {"\xff", "\xc3", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xc0\xaf"})
        EXPECT_FALSE(utf8_valid(bad)) << bad;
}
