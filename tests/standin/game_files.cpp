/*
 * Builds in memory a complete set of game downloads and serves them over the test HTTP server. The
 * set holds the client jar, libraries with per-OS natives, asset objects, version documents,
 * loader libraries, mods, a Java runtime archive and a loader installer jar. Each body sits in
 * files, keyed by URL path and guarded by m, and route_game_files answers GET requests from that
 * map. The generator is seeded with 42, so every run produces the same bytes and hashes. Whoever
 * edits the JSON documents must call installer() again if loader_doc changed, then publish(),
 * because each document's hash is stored in the one that points at it.
 */
#include "standin/game_files.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <stdlib.h>

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace standin {
namespace fs = std::filesystem;
using nlohmann::json;

// Library path shared with tests, relative to the /maven/ prefix.
const char* const lwjgl_path = "org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1.jar";
// Served exactly as written, with a .sha1 file beside it.
const char* const installer_path = "/net/minecraftforge/forge/1.20.1-47.4.0/forge-1.20.1-47.4.0-installer.jar";

namespace {

// The installer compiled into the jar. It checks that it got exactly --installClient and a game
// folder (exit 2 otherwise), that it runs in <game>/.cache (exit 3), and that
// launcher_profiles.json exists (exit 4). Then mode.txt decides: "nothing" exits 0 without writing
// anything. "fail" floods both pipes, prints 40 lines mixing \r\n and \n endings, and exits 1.
// Otherwise it writes the version document and every path listed in generated.txt, then prints
// "installed <id>".
const char* installer_source = R"JAVA(
import java.io.*;
import java.nio.file.*;

public class Installer {
    static String res(String name) throws IOException {
        try (InputStream in = Installer.class.getResourceAsStream("/" + name)) {
            return in == null ? "" : new String(in.readAllBytes(), "UTF-8");
        }
    }
    static void noise() {
        String pad = "x".repeat(200);
        // Plenty on both pipes: a reader that drains only one of them blocks us here.
        for (int i = 0; i < 2000; i++) {
            System.out.println("step " + i + " " + pad);
            System.err.println("detail " + i + " " + pad);
        }
    }
    public static void main(String[] args) throws Exception {
        String mode = res("mode.txt").trim();
        if (args.length != 2 || !args[0].equals("--installClient")) {
            System.out.println("bad arguments");
            System.exit(2);
        }
        Path game = Paths.get(args[1]).toAbsolutePath();
        Path cwd = Paths.get("").toAbsolutePath();
        if (!cwd.equals(game.resolve(".cache"))) {
            System.out.println("wrong working directory " + cwd);
            System.exit(3);
        }
        if (!Files.exists(game.resolve("launcher_profiles.json"))) {
            System.out.println("launcher_profiles.json missing");
            System.exit(4);
        }
        if (mode.equals("nothing")) {
            System.out.println("nothing to do");
            System.exit(0);
        }
        noise();
        if (mode.equals("fail")) {
            for (int i = 1; i <= 40; i++) System.out.print("line " + i + (i % 2 == 0 ? "\r\n" : "\n"));
            System.out.flush();
            System.exit(1);
        }
        String id = res("id.txt").trim();
        Path doc = game.resolve("versions").resolve(id).resolve(id + ".json");
        Files.createDirectories(doc.getParent());
        Files.writeString(doc, res("version.json"));
        for (String line : res("generated.txt").split("\n")) {
            if (line.isEmpty()) continue;
            Path lib = game.resolve("libraries").resolve(line);
            Files.createDirectories(lib.getParent());
            Files.writeString(lib, "generated " + line);
        }
        System.out.println("installed " + id);
    }
}
)JAVA";

// mkdtemp replaces the trailing XXXXXX in place and throws if no folder could be made.
fs::path make_temp(const char* prefix) {
    std::string t = (fs::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
    if (!::mkdtemp(t.data())) throw std::runtime_error("mkdtemp");
    return t;
}

// Compiled once per process.
const std::string& installer_class() {
    // A static local is initialised once, even with concurrent callers. at() throws if javac
    // produced no Installer.class.
    static const std::string bytes = javac({{"Installer.java", installer_source}}).at("Installer.class");
    return bytes;
}

// Takes the first candidate that exists and resolves its symlinks, so the generated bin/java
// script execs the real binary. Throws if neither path exists.
std::string real_java() {
    for (const char* p : {"/usr/lib/jvm/java-17-openjdk-amd64/bin/java", "/usr/bin/java"}) {
        std::error_code ec;
        auto c = fs::canonical(p, ec);
        if (!ec) return c.string();
    }
    throw std::runtime_error("no Java 17 on this machine");
}

// Each byte is the low 8 bits of one generator output, so the content depends only on the seed and
// on the order of calls.
std::string random_bytes(std::mt19937& rng, std::size_t n) {
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(rng());
    return s;
}

// The url joins origin, "/maven/" and path, the same place where lib and mlib serve the body. sha1
// and size come from that exact body.
json artifact(const std::string& origin, const std::string& path, const std::string& body) {
    return {{"path", path}, {"sha1", sha1(body)}, {"size", body.size()}, {"url", origin + "/maven/" + path}};
}

}  // namespace

// libarchive writes into out through the callback, which takes every byte it is given.
std::string zip(const std::vector<ZipEntry>& entries) {
    std::string out;
    archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    // Without this, the last block would be padded and the zip would end with extra bytes.
    archive_write_set_bytes_in_last_block(a, 1);  // no padding after the end record
    archive_write_open(
        a, &out, nullptr,
        [](archive*, void* self, const void* buf, size_t n) -> la_ssize_t {
            static_cast<std::string*>(self)->append(static_cast<const char*>(buf), n);
            return static_cast<la_ssize_t>(n);
        },
        nullptr);
    for (const auto& e : entries) {
        archive_entry* en = archive_entry_new();
        archive_entry_set_pathname(en, e.name.c_str());
        // A non-empty symlink makes a link entry with mode 0777. A name ending in "/" makes a
        // directory with mode 0755. Anything else is a regular file with e.mode and a size.
        if (!e.symlink.empty()) {
            archive_entry_set_filetype(en, AE_IFLNK);
            archive_entry_set_symlink(en, e.symlink.c_str());
            archive_entry_set_perm(en, 0777);
        } else if (e.name.ends_with("/")) {
            archive_entry_set_filetype(en, AE_IFDIR);
            archive_entry_set_perm(en, 0755);
        } else {
            archive_entry_set_filetype(en, AE_IFREG);
            archive_entry_set_perm(en, e.mode);
            archive_entry_set_size(en, static_cast<la_int64_t>(e.content.size()));
        }
        archive_write_header(a, en);
        // Data is written only for non-empty content, so links and directories carry none.
        if (!e.content.empty()) archive_write_data(a, e.content.data(), e.content.size());
        archive_entry_free(en);
    }
    archive_write_close(a);
    archive_write_free(a);
    return out;
}

// A spawn failure becomes a failed exit with code -1 and the message in err, so callers only need
// to check exit.ok().
runtime::Output run(const std::string& program, std::vector<std::string> args) {
    runtime::Spec spec;
    spec.program = program;
    spec.args = std::move(args);
    auto out = runtime::run_captured(spec);
    if (!out) return {runtime::Exit{false, -1}, "", out.error().message};
    return *out;
}

// Compiles the sources in a temporary folder and returns each produced class file, keyed by its
// path under the output folder (for example "Installer.class"). The folder is removed on success
// and on failure; a failure throws with javac's error output.
std::map<std::string, std::string> javac(const std::map<std::string, std::string>& sources) {
    const auto d = make_temp("kam-javac-");
    std::vector<std::string> args = {"-d", (d / "out").string()};
    for (auto& [name, text] : sources) {
        write(d / name, text);
        args.push_back((d / name).string());
    }
    auto out = run("javac", args);
    if (!out.exit.ok()) {
        fs::remove_all(d);
        throw std::runtime_error("javac failed: " + out.err);
    }
    std::map<std::string, std::string> classes;
    for (auto& e : fs::recursive_directory_iterator(d / "out"))
        if (e.is_regular_file()) classes[fs::relative(e.path(), d / "out").string()] = read(e.path());
    fs::remove_all(d);
    return classes;
}

std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write(const fs::path& file, const std::string& bytes) {
    // Parent folders are created first, so nested paths work on a fresh folder.
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

GameFiles::GameFiles(std::string origin_, const fs::path& scratch) : origin(std::move(origin_)) {
    // A fixed seed, so client_jar, the libraries and the asset objects have the same hashes on
    // every run.
    std::mt19937 rng(42);
    // The lambdas below capture this copy of the origin.
    const auto o = origin;
    client_jar = zip({{"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\n\r\n"},
                      {"net/minecraft/client/main/Main.class", random_bytes(rng, 3000)}});
    serve("/v1/objects/client.jar", client_jar);

    // Libraries as the 1.20.1 document lists them: plain jars, and natives jars per platform
    // of which only the linux one applies here.
    auto lib = [&](const std::string& name, const std::string& path, const std::string& body, json rules = nullptr) {
        serve("/maven/" + path, body);
        json l = {{"downloads", {{"artifact", artifact(o, path, body)}}}, {"name", name}};
        if (!rules.is_null()) l["rules"] = rules;
        return l;
    };
    // Allows the library only on the named OS.
    auto os_rule = [](const char* os) { return json::array({{{"action", "allow"}, {"os", {{"name", os}}}}}); };
    const auto blocklist = zip({{"com/mojang/blocklist/Main.class", random_bytes(rng, 500)}});
    json libraries = json::array();
    libraries.push_back(
        lib("com.mojang:blocklist:1.0.10", "com/mojang/blocklist/1.0.10/blocklist-1.0.10.jar", blocklist));
    libraries.push_back(
        lib("org.lwjgl:lwjgl:3.3.1", lwjgl_path, zip({{"org/lwjgl/Version.class", random_bytes(rng, 800)}})));
    // This jar and the glfw natives jar below both contain linux/x64/org/lwjgl/liblwjgl.so, with
    // different contents.
    libraries.push_back(lib("org.lwjgl:lwjgl:3.3.1:natives-linux",
                            "org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-linux.jar",
                            zip({{"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\n"},
                                 {"linux/x64/org/lwjgl/liblwjgl.so", "linux lwjgl"},
                                 {"linux/x64/org/lwjgl/liblwjgl.so.sha1", "abc"}}),
                            os_rule("linux")));
    libraries.push_back(lib(
        "org.lwjgl:lwjgl:3.3.1:natives-linux-arm64", "org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-linux-arm64.jar",
        zip({{"linux/arm64/org/lwjgl/liblwjgl.so", "arm64 lwjgl"}, {"linux/arm64/org/lwjgl/liblwjgl_arm.so", "arm"}}),
        os_rule("linux")));
    libraries.push_back(lib("org.lwjgl:lwjgl:3.3.1:natives-macos",
                            "org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-macos.jar",
                            zip({{"macos/x64/org/lwjgl/liblwjgl.dylib", "mac"}}), os_rule("osx")));
    libraries.push_back(lib("org.lwjgl:lwjgl:3.3.1:natives-windows",
                            "org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-windows.jar",
                            zip({{"windows/x64/org/lwjgl/lwjgl.dll", "win"}}), os_rule("windows")));
    libraries.push_back(lib("org.lwjgl:lwjgl-glfw:3.3.1:natives-linux",
                            "org/lwjgl/lwjgl-glfw/3.3.1/lwjgl-glfw-3.3.1-natives-linux.jar",
                            zip({{"linux/x64/org/lwjgl/glfw/libglfw.so", "linux glfw"},
                                 {"linux/x64/org/lwjgl/liblwjgl.so", "second copy"}}),
                            os_rule("linux")));
    // The same artifact twice in one list.
    libraries.push_back(
        lib("com.mojang:blocklist:1.0.10", "com/mojang/blocklist/1.0.10/blocklist-1.0.10.jar", blocklist));

    // Twelve objects of 100+37*i bytes (100 for i=0, 507 for i=11). Each is served at /<first two
    // hash characters>/<hash>.
    json objects = json::object();
    std::string repeated;
    for (int i = 0; i < 12; ++i) {
        auto body = random_bytes(rng, 100 + 37 * i);
        if (i == 5) repeated = body;
        // s5 and s9 share a hash, so one served file answers both names.
        if (i == 9) body = repeated;  // two names, one object
        const auto h = sha1(body);
        objects["minecraft/sounds/s" + std::to_string(i) + ".ogg"] = {{"hash", h}, {"size", body.size()}};
        serve("/" + h.substr(0, 2) + "/" + h, body);
    }
    asset_index = {{"objects", objects}};

    // assetIndex gets its sha1 and size only in publish, after the index is final.
    base_doc = {{"arguments",
                 {{"game", json::array({"--username", "${auth_player_name}"})},
                  {"jvm", json::array({"-Djava.library.path=${natives_directory}"})}}},
                {"assetIndex", {{"id", "5"}, {"totalSize", 0}, {"url", o + "/v1/packages/5.json"}}},
                {"assets", "5"},
                {"downloads",
                 {{"client",
                   {{"sha1", sha1(client_jar)}, {"size", client_jar.size()}, {"url", o + "/v1/objects/client.jar"}}}}},
                {"id", "1.20.1"},
                {"javaVersion", {{"component", "java-runtime-gamma"}, {"majorVersion", 17}}},
                {"libraries", libraries},
                {"mainClass", "net.minecraft.client.main.Main"},
                {"type", "release"}};

    // The loader: libraries from its maven repository, and two that only its installer makes.
    auto mlib = [&](const std::string& name, const std::string& path, bool with_sha1 = true) {
        const auto body = zip({{"x/" + path + ".class", random_bytes(rng, 400)}});
        serve("/maven/" + path, body);
        auto a = artifact(o, path, body);
        if (!with_sha1) a.erase("sha1");
        return json{{"downloads", {{"artifact", a}}}, {"name", name}};
    };
    // Entries with an empty url, a sha1 of forty 'a' characters and a size of 1. Nothing serves
    // them: installer() finds them by their empty url, and the installer jar writes them.
    auto generated = [](const std::string& name, const std::string& path) {
        return json{
            {"downloads", {{"artifact", {{"path", path}, {"sha1", std::string(40, 'a')}, {"size", 1}, {"url", ""}}}}},
            {"name", name}};
    };
    loader_doc = {
        {"arguments",
         {{"game", json::array({"--launchTarget", "forgeclient", "--fml.forgeVersion", "47.4.0", "--fml.mcVersion",
                                "1.20.1"})}}},
        {"id", "1.20.1-forge-47.4.0"},
        {"inheritsFrom", "1.20.1"},
        {"libraries",
         json::array({
             mlib("cpw.mods:securejarhandler:2.1.10", "cpw/mods/securejarhandler/2.1.10/securejarhandler-2.1.10.jar"),
             mlib("org.ow2.asm:asm:9.7.1", "org/ow2/asm/asm/9.7.1/asm-9.7.1.jar"),
             mlib("net.minecraftforge:forge:1.20.1-47.4.0:universal",
                  "net/minecraftforge/forge/1.20.1-47.4.0/forge-1.20.1-47.4.0-universal.jar"),
             mlib("net.minecraftforge:JarJarFileSystems:0.3.19",
                  "net/minecraftforge/JarJarFileSystems/0.3.19/JarJarFileSystems-0.3.19.jar", false),
             generated("net.minecraftforge:forge:1.20.1-47.4.0:client",
                       "net/minecraftforge/forge/1.20.1-47.4.0/forge-1.20.1-47.4.0-client.jar"),
             generated("net.minecraft:client:1.20.1-20230612.114412:srg",
                       "net/minecraft/client/1.20.1-20230612.114412/client-1.20.1-20230612.114412-srg.jar"),
         })},
        {"mainClass", "cpw.mods.bootstraplauncher.BootstrapLauncher"},
        {"type", "release"}};

    // The mod urls are paths without the origin, and each carries the sha256 of its zip.
    json mods = json::array();
    for (const char* name : {"kam-core-1.4.2.jar", "oculus-mc1.20.1-1.6.9.jar"}) {
        const auto body = zip(
            {{"META-INF/mods.toml", std::string("name=") + name}, {"x.class", random_bytes(rng, 600)}});
        serve(std::string("/files/mods/") + name, body);
        mods.push_back({{"file", name}, {"sha256", sha256(body)}, {"url", std::string("/files/mods/") + name}});
    }
    // Returned by /api/launcher/version.
    info = {{"forge", "47.4.0"},
            {"launcherSha256", json::object()},
            {"minLauncherVersion", "0.1.0"},
            {"minecraft", "1.20.1"},
            {"mods", mods},
            {"rankedEnabled", true}};

    // The Java runtime: one top folder whose bin/java runs this machine's Java 17.
    const auto src = scratch / "jre";
    // bin/java is a shell script that runs this machine's Java with the same arguments. It is
    // packed with tar into one top folder, then the temporary tree is removed.
    const auto top = src / "jdk-17.0.13+11-jre";
    write(top / "bin" / "java", "#!/bin/sh\nexec '" + real_java() + "' \"$@\"\n");
    fs::permissions(top / "bin" / "java", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    write(top / "release", "JAVA_VERSION=\"17.0.13\"\n");
    const auto tgz = src / "jre.tar.gz";
    if (!run("tar", {"-czf", tgz.string(), "-C", src.string(), top.filename().string()}).exit.ok())
        throw std::runtime_error("tar failed");
    java_archive("OpenJDK17U-jre_x64_linux_hotspot_17.0.13_11.tar.gz", read(tgz));
    fs::remove_all(src);

    // The installer must be built before publish, and after loader_doc is final, since it embeds
    // that document.
    installer(Installer::ok);
    publish();
}

// Replaces any earlier body at the same path.
void GameFiles::serve(const std::string& path, std::string body) {
    std::lock_guard g(m);
    files[path] = std::move(body);
}

// Serves the archive under /java/ and lists it as the only x64 Linux JRE package, with its sha256
// and size. The listing is replaced under m.
void GameFiles::java_archive(const std::string& name, const std::string& bytes) {
    serve("/java/" + name, bytes);
    std::lock_guard g(m);
    adoptium = json::array({{{"binary",
                              {{"architecture", "x64"},
                               {"image_type", "jre"},
                               {"os", "linux"},
                               {"package",
                                {{"checksum", sha256(bytes)},
                                 {"link", origin + "/java/" + name},
                                 {"name", name},
                                 {"size", bytes.size()}}}}},
                             {"release_name", "jdk-17.0.13+11"},
                             {"vendor", "eclipse"}}});
}

void GameFiles::installer(Installer kind) {
    // ok maps to "ok", fails_loudly to "fail", and any other kind to "nothing". The installer
    // reads this from mode.txt.
    const char* mode = kind == Installer::ok ? "ok" : kind == Installer::fails_loudly ? "fail" : "nothing";
    std::string generated;
    // Every loader library with an empty url goes into generated.txt, one path per line.
    for (auto& l : loader_doc["libraries"])
        if (l["downloads"]["artifact"]["url"] == "")
            generated += l["downloads"]["artifact"]["path"].get<std::string>() + "\n";
    // The Main-Class manifest makes the jar runnable with java -jar. The installer reads these
    // resources by name from its own jar.
    const auto jar = zip({{"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\nMain-Class: Installer\r\n\r\n"},
                          {"Installer.class", installer_class()},
                          {"mode.txt", mode},
                          {"id.txt", loader_doc["id"].get<std::string>()},
                          {"version.json", loader_doc.dump(2)},
                          {"generated.txt", generated}});
    const std::string base = installer_path;
    serve(base, jar);
    // The sidecar holds the jar's sha1 followed by a newline.
    serve(base + ".sha1", sha1(jar) + "\n");
}

void GameFiles::publish() {
    // Order matters: the asset index's hash goes into base_doc, and base_doc's hash goes into the
    // manifest. Editing either without calling publish leaves stale hashes.
    const auto index = asset_index.dump();
    std::lock_guard g(m);
    files["/v1/packages/5.json"] = index;
    base_doc["assetIndex"]["sha1"] = sha1(index);
    base_doc["assetIndex"]["size"] = index.size();
    const auto doc = base_doc.dump();
    files["/v1/packages/1.20.1.json"] = doc;
    // 1.20.1 appears twice, and only the first entry points at the served document with a matching
    // hash. The /nowhere.json urls are not in files, so they get 404.
    json manifest = {
        {"latest", {{"release", "1.21.4"}, {"snapshot", "25w02a"}}},
        {"versions",
         json::array({
             {{"id", "1.21.4"}, {"sha1", std::string(40, 'b')}, {"type", "release"}, {"url", origin + "/nowhere.json"}},
             {{"id", "1.20.1"}, {"sha1", sha1(doc)}, {"type", "release"}, {"url", origin + "/v1/packages/1.20.1.json"}},
             {{"id", "1.20.1"}, {"sha1", std::string(40, 'c')}, {"type", "release"}, {"url", origin + "/nowhere.json"}},
         })}};
    files["/mc/game/version_manifest_v2.json"] = manifest.dump();
}

void route_game_files(Server& server, GameFiles& files) {
    // A catch-all that looks the request path up exactly in files and returns 404 "not here" when
    // it is absent.
    standin::route(server, "GET", "/*", [&files](const standin::Seen& q) {
        std::lock_guard g(files.m);
        auto it = files.files.find(q.path);
        if (it == files.files.end()) return standin::Reply{404, {}, "not here"};
        return standin::Reply{200, {}, it->second};
    });
    standin::route(server, "GET", "/api/launcher/version", [&files](const standin::Seen&) {
        // The hook is copied under m and run after the lock is released, so it can call serve or
        // java_archive without deadlocking on the non-recursive mutex.
        std::function<void()> hook;
        std::string body;
        {
            std::lock_guard g(files.m);
            hook = files.on_version;
            body = files.info.dump();
        }
        if (hook) hook();
        return standin::Reply{200, {{"Content-Type", "application/json"}}, body};
    });
    standin::route(server, "GET", "/v3/assets/latest/17/hotspot", [&files](const standin::Seen& q) {
        std::lock_guard g(files.m);
        // The query must match this exact string, parameter order included, or the reply is 400.
        if (q.query != "architecture=x64&image_type=jre&os=linux&vendor=eclipse")
            return standin::Reply{400, {}, "bad query " + q.query};
        return standin::Reply{200, {}, files.adoptium.dump()};
    });
}

}  // namespace standin
