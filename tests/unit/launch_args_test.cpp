/*
 * Tests the launch command line that install::launch_args builds from base and loader version
 * documents read from fixtures, along with its helpers expand and subst and the options decoder
 * game::decode_opts. The golden rows fix the full argument order: the -Xmx limit and the option
 * properties come first, then the documents' JVM arguments ending with the main class. After those
 * come the base game arguments with placeholders filled, the feature-gated width, height and quick
 * play arguments, the loader's game arguments, and finally --fullscreen.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "install/game/launch_args.hpp"
#include "install/game/play_args.hpp"

using nlohmann::json;
using Args = std::vector<std::string>;

namespace {

// KAM_FIXTURES names the fixture folder; a missing file leaves the stream empty, which makes
// json::parse throw.
json fixture(const std::string& name) {
    std::ifstream in(std::string(KAM_FIXTURES) + "/launch/" + name);
    return json::parse(in);
}

// Player name, uuid and access token, in the order game_args shows them after --username, --uuid
// and --accessToken.
const install::Account kAccount{"Steve_1", "0123456789abcdef0123456789abcdef", "tok.en-123"};
const std::string kClientId = "00c0ffee00c0ffee";

// Appends each list in turn, so the expected lines read in command-line order.
Args concat(std::initializer_list<Args> parts) {
    Args out;
    for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// What both documents give for the game directory "/g", outside the options' arguments.
const std::string kClassPath =
    "/g/libraries/cpw/mods/securejarhandler/2.1.10/securejarhandler-2.1.10.jar:"
    "/g/libraries/org/ow2/asm/asm/9.7.1/asm-9.7.1.jar:"
    "/g/libraries/com/google/guava/guava/31.1-jre/guava-31.1-jre.jar:"
    "/g/libraries/cpw/mods/bootstraplauncher/1.1.2/bootstraplauncher-1.1.2.jar:"
    "/g/libraries/net/minecraftforge/JarJarFileSystems/0.3.19/JarJarFileSystems-0.3.19.jar:"
    "/g/libraries/net/minecraftforge/fmlloader/1.20.1-47.4.0/fmlloader-1.20.1-47.4.0.jar:"
    "/g/libraries/com/github/oshi/oshi-core/6.2.2/oshi-core-6.2.2.jar:"
    "/g/libraries/org/ow2/asm/asm/9.3/asm-9.3.jar:"
    "/g/libraries/org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1.jar:"
    "/g/libraries/org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-linux.jar:"
    "/g/versions/1.20.1-forge-47.4.0/1.20.1-forge-47.4.0.jar";

// The JVM part shared by both golden rows: the natives and library folders under /g, the launcher
// brand and version, the class path, and the loader's module options. The main class is the last
// element, so everything after it is a game argument.
const Args kJvm = {
    "-Djava.library.path=/g/natives",
    "-Djna.tmpdir=/g/natives",
    "-Dorg.lwjgl.system.SharedLibraryExtractPath=/g/natives",
    "-Dio.netty.native.workdir=/g/natives",
    "-Dminecraft.launcher.brand=kam-launcher",
    "-Dminecraft.launcher.version=0.1.27",
    "-cp",
    kClassPath,
    "-Djava.net.preferIPv6Addresses=system",
    "-DignoreList=bootstraplauncher,securejarhandler,asm-commons,asm-util,asm-analysis,asm-tree,"
    "asm,JarJarFileSystems,client-extra,fmlcore,javafmllanguage,lowcodelanguage,mclanguage,"
    "forge-,1.20.1-forge-47.4.0.jar",
    "-DmergeModules=jna-5.10.0.jar,jna-platform-5.10.0.jar",
    "-DlibraryDirectory=/g/libraries",
    "-p",
    "/g/libraries/cpw/mods/bootstraplauncher/1.1.2/bootstraplauncher-1.1.2.jar:"
    "/g/libraries/cpw/mods/securejarhandler/2.1.10/securejarhandler-2.1.10.jar:"
    "/g/libraries/net/minecraftforge/JarJarFileSystems/0.3.19/JarJarFileSystems-0.3.19.jar",
    "--add-modules",
    "ALL-MODULE-PATH",
    "--add-opens",
    "java.base/java.util.jar=cpw.mods.securejarhandler",
    "--add-opens",
    "java.base/java.lang.invoke=cpw.mods.securejarhandler",
    "--add-exports",
    "java.base/sun.security.util=cpw.mods.securejarhandler",
    "--add-exports",
    "jdk.naming.dns/com.sun.jndi.dns=java.naming",
    "cpw.mods.bootstraplauncher.BootstrapLauncher",
};

// Only the user name varies between rows; --gameDir stays "." while the assets folder is absolute
// under /g.
Args game_args(const std::string& name) {
    return {"--username",    name,         "--version",   "1.20.1-forge-47.4.0",
            "--gameDir",     ".",          "--assetsDir", "/g/assets",
            "--assetIndex",  "5",          "--uuid",      "0123456789abcdef0123456789abcdef",
            "--accessToken", "tok.en-123", "--clientId",  "00c0ffee00c0ffee",
            "--xuid",        "0",          "--userType",  "msa",
            "--versionType", "release"};
}

// The loader document's own game arguments, which come after the base ones.
const Args kLoaderGame = {"--launchTarget",   "forgeclient",    "--fml.forgeVersion", "47.4.0",
                          "--fml.mcVersion",  "1.20.1",         "--fml.forgeGroup",   "net.minecraftforge",
                          "--fml.mcpVersion", "20230612.114412"};

}  // namespace

TEST(LaunchArgs, GoldenCommandLines) {
    const json base = fixture("base-1.20.1.json");
    const json loader = fixture("loader-47.4.0.json");
    // Every option is on: ram 8 gives -Xmx8G, while tutorial and join become -D properties right
    // after the memory limit.
    Opts all;
    all.ram = 8;
    all.width = 1280;
    all.height = 720;
    all.tutorial = true;
    all.fullscreen = true;
    all.join = "AbCd1234";
    // A player name that looks like a placeholder stays what it is.
    install::Account tricky = kAccount;
    tricky.player_name = "${auth_access_token}";
    struct Case {
        const char* name;
        install::Account account;
        std::optional<std::string> quick_play;
        Opts opts;
        Args expected;
    } cases[] = {
        {"defaults", kAccount, std::nullopt, Opts{}, concat({{"-Xmx4G"}, kJvm, game_args("Steve_1"), kLoaderGame})},
        {"host_width_tutorial_join_fullscreen", tricky, "play.example.net:25570", all,
         concat({{"-Xmx8G", "-Dkarrowmere.tutorial=true", "-Dkarrowmere.join=AbCd1234"},
                 kJvm,
                 game_args("${auth_access_token}"),
                 {"--width", "1280", "--height", "720", "--quickPlayMultiplayer", "play.example.net:25570"},
                 kLoaderGame,
                 {"--fullscreen"}})},
    };
    // The "defaults" row uses Opts{} and expects -Xmx4G, so a default-built Opts yields a 4 GB
    // limit and adds no size, quick play or fullscreen arguments.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(install::launch_args("/g", base, loader, c.account, c.quick_play, c.opts, kClientId), c.expected);
    }
}

// --width and --height appear whenever width is non-zero, even with height 0, and never when width
// is 0. Quick play appears only when a host is given. The loader document is an empty object, so
// the tail holds base arguments only.
TEST(LaunchArgs, FeaturesFollowWidthAndQuickPlay) {
    const json base = fixture("base-1.20.1.json");
    struct Case {
        std::uint32_t width, height;
        std::optional<std::string> quick_play;
        Args tail;  // what follows "--versionType release"
    } cases[] = {
        {0, 720, std::nullopt, {}},
        {1280, 0, std::nullopt, {"--width", "1280", "--height", "0"}},
        {0, 0, "h:25565", {"--quickPlayMultiplayer", "h:25565"}},
    };
    for (const auto& c : cases) {
        Opts o;
        o.width = c.width;
        o.height = c.height;
        auto args = install::launch_args("/g", base, json::object(), kAccount, c.quick_play, o, kClientId);
        // The tail starts two places after "--versionType" to skip its value "release".
        auto at = std::find(args.begin(), args.end(), "--versionType");
        ASSERT_NE(at, args.end());
        EXPECT_EQ(Args(at + 2, args.end()), c.tail) << c.width << "x" << c.height;
    }
}

// Any ram value is clamped to 2 through 32, including 0 and the largest u32.
TEST(LaunchArgs, RamIsClampedToTwoThroughThirtyTwo) {
    const std::pair<std::uint32_t, const char*> cases[] = {{0, "-Xmx2G"},   {1, "-Xmx2G"},           {2, "-Xmx2G"},
                                                           {8, "-Xmx8G"},   {32, "-Xmx32G"},         {33, "-Xmx32G"},
                                                           {64, "-Xmx32G"}, {4294967295u, "-Xmx32G"}};
    for (auto [ram, expected] : cases) {
        Opts o;
        o.ram = ram;
        auto args = install::launch_args("/g", json(), json(), kAccount, std::nullopt, o, kClientId);
        // Documents without arguments or main class: the memory limit, an empty main class.
        EXPECT_EQ(args, (Args{expected, ""})) << ram;
    }
}

TEST(LaunchArgs, ExpandKeepsOnlyAllowedTextValues) {
    // Plain strings are always kept and substituted. An object is used only when its rules allow
    // with the given features (no rules counts as allowed), and only its string values or the
    // string elements of an array value are added. Numbers, nulls, missing values and an empty
    // rules array add nothing.
    const json list = json::parse(R"([
        "a-${x}",
        {"value": "b"},
        {"rules": [], "value": "never"},
        {"rules": [{"action": "allow", "features": {"f": true}}], "value": ["c", 3, "${x}"]},
        {"rules": [{"action": "allow"}], "value": 7},
        {"rules": [{"action": "allow"}]},
        42, null
    ])");
    // Arguments are appended after what out already holds.
    Args out{"before"};
    install::expand(list, {"f"}, {{"x", "X"}}, out);
    EXPECT_EQ(out, (Args{"before", "a-X", "b", "c", "X"}));
    out.clear();
    // A list that is not an array adds nothing.
    install::expand(json::object(), {"f"}, {}, out);
    EXPECT_TRUE(out.empty());
}

// Each ${key} found in the table is replaced once in a single left-to-right scan that never
// rescans inserted text. Unknown keys, an unclosed "${b" and an empty "${}" keep their text, a
// lone "$" stays, and the inner ${b} of "${x${b}}" is still replaced.
TEST(LaunchArgs, SubstitutesInOnePass) {
    const install::Placeholders table = {{"a", "${b}"}, {"b", "B"}, {"auth_access_token", "T"}};
    const std::pair<const char*, const char*> cases[] = {
        {"plain", "plain"},
        {"${a}", "${b}"},  // inserted text is never scanned again
        {"${b}${b}-${a}", "BB-${b}"},
        {"${unknown} ${b}", "${unknown} B"},  // keys not in the table stay
        {"$${b}", "$B"},
        {"${x${b}}", "${xB}"},
        {"${b", "${b"},
        {"${}", "${}"},
        {"--name=${auth_access_token}", "--name=T"},
    };
    for (auto [in, out] : cases) EXPECT_EQ(install::subst(in, table), out) << in;
}

// An object needs ram, width, height and fullscreen, while tutorial is optional and defaults to
// false, and unknown members are ignored. An array must hold four or five elements in that order.
// Numbers must be integers that fit in u32, flags must be true JSON booleans (null is refused),
// and a missing field is named in the message, with ram ahead of the others.
TEST(Opts, DecodingTable) {
    struct Case {
        const char* json;
        std::optional<Opts> ok;  // expected when decoding succeeds
        const char* error;
    };
    // Builds the expected Opts from its five decoded fields.
    auto opts = [](std::uint32_t ram, std::uint32_t w, std::uint32_t h, bool fs, bool tut) {
        Opts o;
        o.ram = ram, o.width = w, o.height = h, o.fullscreen = fs, o.tutorial = tut;
        return o;
    };
    const Case cases[] = {
        {R"({"ram":8,"width":1280,"height":720,"fullscreen":true})", opts(8, 1280, 720, true, false), ""},
        {R"({"ram":4294967295,"width":0,"height":0,"fullscreen":false,"tutorial":true,"x":[]})",
         opts(4294967295u, 0, 0, false, true), ""},
        {"[4,0,0,false]", opts(4, 0, 0, false, false), ""},
        {"[2,800,600,true,true]", opts(2, 800, 600, true, true), ""},
        {R"({"ram":4,"width":0,"height":0})", std::nullopt, "missing field `fullscreen`"},
        {R"({"width":0})", std::nullopt, "missing field `ram`"},
        {R"({"ram":4,"height":0,"fullscreen":true})", std::nullopt, "missing field `width`"},
        {"[4,0,0,false,true,1]", std::nullopt, "invalid length 6, expected fewer elements in array"},
        {"[4,0,0]", std::nullopt, "invalid length 3, expected struct Opts with 5 elements"},
        {"[]", std::nullopt, "invalid length 0, expected struct Opts with 5 elements"},
        {R"({"ram":"8","width":0,"height":0,"fullscreen":true})", std::nullopt,
         "invalid type: string \"8\", expected u32"},
        {R"({"ram":-1,"width":0,"height":0,"fullscreen":true})", std::nullopt,
         "invalid value: integer `-1`, expected u32"},
        {R"({"ram":4294967296,"width":0,"height":0,"fullscreen":true})", std::nullopt,
         "invalid value: integer `4294967296`, expected u32"},
        {R"({"ram":4.5,"width":0,"height":0,"fullscreen":true})", std::nullopt,
         "invalid type: floating point `4.5`, expected u32"},
        {R"({"ram":4,"width":0,"height":0,"fullscreen":1})", std::nullopt,
         "invalid type: integer `1`, expected a boolean"},
        {R"({"ram":4,"width":0,"height":0,"fullscreen":true,"tutorial":null})", std::nullopt,
         "invalid type: null, expected a boolean"},
        {R"([4,0,0,"no"])", std::nullopt, "invalid type: string \"no\", expected a boolean"},
        {R"("fast")", std::nullopt, "invalid type: string \"fast\", expected struct Opts"},
        {"5", std::nullopt, "invalid type: integer `5`, expected struct Opts"},
        {"true", std::nullopt, "invalid type: boolean `true`, expected struct Opts"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        auto r = game::decode_opts(json::parse(c.json));
        if (!c.ok) {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().message, c.error);
            continue;
        }
        ASSERT_TRUE(r) << r.error().message;
        EXPECT_EQ(std::tie(r->ram, r->width, r->height, r->fullscreen, r->tutorial),
                  std::tie(c.ok->ram, c.ok->width, c.ok->height, c.ok->fullscreen, c.ok->tutorial));
        // Decoding never fills join, since no input format here carries it.
        EXPECT_FALSE(r->join);
    }
}
