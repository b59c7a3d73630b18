// The authorization page address, the reading of the desktop redirect and the request bodies.
#include <gtest/gtest.h>

#include "auth/sign_in_url.hpp"
#include "auth/token_chain.hpp"

namespace {

using auth::SignInMessage;

// Every byte outside letters, digits and "-._~" is percent-encoded with uppercase hex, one escape
// per UTF-8 byte, so "é" (two bytes) gives "%C3%A9"; a blank becomes "%20", never "+", and a
// literal "+" becomes "%2B".
TEST(SignInUrl, Urlencode) {
    const std::pair<const char*, const char*> rows[] = {
        {"", ""},         {"aZ09-._~", "aZ09-._~"},
        {"a b", "a%20b"}, {"https://x/y?z=1+2", "https%3A%2F%2Fx%2Fy%3Fz%3D1%2B2"},
        {"é", "%C3%A9"},  {"\x7f", "%7F"},
    };
    for (auto [in, out] : rows) EXPECT_EQ(auth::urlencode(in), out) << in;
}

// The redirect_uri is msa_origin plus "/oauth20_desktop.srf", encoded in full, and the two scopes
// are joined by an encoded blank.
TEST(SignInUrl, AuthorizeUrl) {
    Settings s;
    s.msa_origin = "https://login.example";
    s.CLIENT_ID = "0123456789abcdef";
    EXPECT_EQ(auth::authorize_url(s),
              "https://login.example/oauth20_authorize.srf?client_id=0123456789abcdef&response_type=code"
              "&redirect_uri=https%3A%2F%2Flogin.example%2Foauth20_desktop.srf"
              "&scope=XboxLive.signin%20offline_access&prompt=select_account");
}

// Expected rules: the first matching key wins, names and values are percent-decoded with "+" read
// as a blank, a bare key yields "", matching is case-sensitive after decoding, broken escapes stay
// as they are, empty segments are skipped, and only the part before the first "#" is searched.
TEST(SignInUrl, QueryValue) {
    struct Row {
        const char* url;
        const char* key;
        // nullopt means the key is absent, which differs from a key present with an empty value.
        std::optional<std::string> value;
    };
    const Row rows[] = {
        {"https://h/p?code=abc", "code", "abc"},
        {"https://h/p?a=1&code=M.R3%2Bx+y&code=second", "code", "M.R3+x y"},
        {"https://h/p?code", "code", ""},
        {"https://h/p?code=", "code", ""},
        {"https://h/p?Code=1", "code", std::nullopt},
        {"https://h/p?x=1#code=2", "code", std::nullopt},
        // The query ends at the first "#": a "?" inside the fragment starts none.
        {"https://h/p#frag?code=abc", "code", std::nullopt},
        {"https://h/p?x=1#frag?code=abc", "code", std::nullopt},
        {"https://h/p?code=1#frag?code=2", "code", "1"},
        {"https://h/p?c%6Fde=1", "code", "1"},
        {"https://h/p?code=%zz%4", "code", "%zz%4"},
        {"https://h/p", "code", std::nullopt},
        {"https://h/p?&&code=1&", "code", "1"},
    };
    for (const auto& r : rows) EXPECT_EQ(query_value(r.url, r.key), r.value) << r.url;
}

// A URL is the redirect only when it starts with the redirect address: the code wins over an
// error, an error becomes "!" plus its text, and neither gives an empty message, which differs
// from SignInMessage("") for an empty code.
TEST(SignInUrl, RedirectMessageAndItsJudgement) {
    const std::string redirect = "https://login.example/oauth20_desktop.srf";
    struct Row {
        std::string url;
        std::optional<SignInMessage> message;  // none: not the redirect, the page loads
        // Read only for rows with a message, since the loop skips the rest before judging.
        Result<std::string> judged;
    };
    const Row rows[] = {
        {redirect + "?code=M.abc", SignInMessage("M.abc"), "M.abc"},
        {redirect + "?error=server_error&code=c1", SignInMessage("c1"), "c1"},
        {redirect + "?code=", SignInMessage(""), ""},
        {redirect + "?error=access_denied&error_description=The+user+declined", SignInMessage("!access_denied"),
         fail("Sign-in cancelled.")},
        {redirect + "?error=temporarily_unavailable+now", SignInMessage("!temporarily_unavailable now"),
         fail("Microsoft sign-in failed: temporarily_unavailable now")},
        {redirect + "?code=!x", SignInMessage("!x"), fail("Microsoft sign-in failed: x")},
        {redirect, SignInMessage(), fail("Sign-in cancelled.")},
        {redirect + "?", SignInMessage(), fail("Sign-in cancelled.")},
        {redirect + "/more#frag", SignInMessage(), fail("Sign-in cancelled.")},
        {redirect + "#frag?code=abc", SignInMessage(), fail("Sign-in cancelled.")},
        {redirect + "#frag?error=server_error", SignInMessage(), fail("Sign-in cancelled.")},
        {"https://login.example/oauth20_authorize.srf?code=no", std::nullopt, ""},
        {"https://login.example/oauth20_desktop.sr", std::nullopt, ""},
        {"https://evil.example/?r=https://login.example/oauth20_desktop.srf?code=1", std::nullopt, ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.url);
        auto m = auth::redirect_message(r.url, redirect);
        // ASSERT returns from the whole test, so the first wrong message stops all later rows.
        ASSERT_EQ(m, r.message);
        if (!m) continue;
        auto j = auth::judge(*m);
        // Both sides must hold the same alternative before their value or error is dereferenced.
        ASSERT_EQ(j.has_value(), r.judged.has_value());
        if (j) EXPECT_EQ(*j, *r.judged);
        else EXPECT_EQ(j.error().message, r.judged.error().message);
    }
}

// With the public origins, the relying parties and site name are what the services expect.
TEST(SignInBodies, UseTheServiceHosts) {
    Settings s;
    s.xbl_origin = "https://user.auth.xboxlive.com";
    s.game_services_origin = "https://api.minecraftservices.com";
    EXPECT_EQ(auth::user_token_body(s, "t").dump(),
              R"({"Properties":{"AuthMethod":"RPS","RpsTicket":"d=t","SiteName":"user.auth.xboxlive.com"},)"
              R"("RelyingParty":"http://auth.xboxlive.com","TokenType":"JWT"})");
    EXPECT_EQ(auth::xsts_body(s, {{"Token", "u"}}).dump(),
              R"({"Properties":{"SandboxId":"RETAIL","UserTokens":["u"]},)"
              R"("RelyingParty":"rp://api.minecraftservices.com/","TokenType":"JWT"})");
    // The header is "XBL3.0 x=", the uhs of the first xui claim, ";", then the token; a null
    // document leaves both parts empty.
    EXPECT_EQ(auth::identity_token({{"Token", "x"}, {"DisplayClaims", {{"xui", {{{"uhs", "h"}}}}}}}), "XBL3.0 x=h;x");
    EXPECT_EQ(auth::identity_token(nullptr), "XBL3.0 x=;");
}

}  // namespace
