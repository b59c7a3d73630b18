// The AppImage as a player gets it: the file's layout and the AppDir in its image; then the
// runtime's ways of starting AppRun (through FUSE, by extracting) and of failing, on small
// packages made around the same runtime.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/runtime/process.hpp"

namespace fs = std::filesystem;

namespace {

// Reads the whole file as bytes. A file that cannot be opened leaves the stream failed and gives
// an empty string.
std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Parent folders are created first. The mode is set last and replaces the old one, so the file
// ends with exactly `mode`.
void write(const fs::path& p, const std::string& bytes, fs::perms mode = fs::perms(0644)) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
    fs::permissions(p, mode);
}

// Splits at line breaks, and a final break adds no empty line: "a\nb\n" gives two lines, "" gives
// none.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// Captures both streams. A program that cannot be started records a test failure and returns an
// empty Output, so the caller's own checks fail on it too.
runtime::Output run(const std::string& program, const std::vector<std::string>& args, const fs::path& cwd = {}) {
    auto r = runtime::run_captured(runtime::Spec{program, args, cwd, runtime::Stream::pipe, runtime::Stream::pipe});
    EXPECT_TRUE(r) << program << ": " << r.error().message;
    return r ? *r : runtime::Output{};
}

// Runs a package, through FUSE or (extract) from a private copy.
runtime::Output start(const fs::path& package, bool extract, const std::vector<std::string>& args,
                      const fs::path& cwd) {
    // `env -u` drops any APPIMAGE_EXTRACT_AND_RUN inherited from the test's environment, so a
    // start through FUSE is really one. Only the extract case sets the variable again, to 1.
    std::vector<std::string> all = {"-u", "APPIMAGE_EXTRACT_AND_RUN"};
    if (extract) all.push_back("APPIMAGE_EXTRACT_AND_RUN=1");
    all.push_back(package.string());
    all.insert(all.end(), args.begin(), args.end());
    return run("env", all, cwd);
}

// Each test gets its own folder, named by process id and test name. It is emptied before the test
// and removed after, so leftovers from an earlier run cannot leak in.
class AppImageRuntime : public ::testing::Test {
protected:
    fs::path base;
    void SetUp() override {
        base = fs::temp_directory_path() / ("kam-appimage-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(base);
        fs::create_directories(base);
    }
    void TearDown() override { fs::remove_all(base); }

    // A package of the real runtime and an AppDir holding `app_run` and `files`.
    fs::path small_package(const std::string& name, const std::string& app_run,
                           const std::map<std::string, std::string>& files = {}) {
        return crafted_package(name, app_run, files, {}, {});
    }

    // The same with links (path, target) beside the files, and names in the image then
    // changed to what no folder on disk could hold (two entries of one name, "..", a slash):
    // each `renames` key is replaced by its value, of the same length, in the image's bytes,
    // its tables of folders left uncompressed for that.
    fs::path crafted_package(const std::string& name, const std::string& app_run,
                             const std::map<std::string, std::string>& files,
                             const std::map<std::string, std::string>& links,
                             const std::map<std::string, std::string>& renames) {
        const auto appdir = base / (name + ".AppDir");
        // AppRun is written executable. The other files keep write's default of 0644.
        write(appdir / "AppRun", app_run, fs::perms(0755));
        for (auto& [path, bytes] : files) write(appdir / path, bytes);
        for (auto& [path, target] : links) {
            fs::create_directories((appdir / path).parent_path());
            // The link stores `target` as given, so an absolute target points outside the AppDir.
            fs::create_symlink(target, appdir / path);
        }
        const auto image = base / (name + ".squashfs");
        // -noappend builds a new image instead of adding to an old one. -root-owned makes every
        // entry root's, whoever runs the test. -noI keeps the tables as plain bytes, so the
        // renames below can find the names.
        auto made = run("mksquashfs", {appdir.string(), image.string(), "-root-owned", "-noappend", "-comp", "zstd",
                                       "-noI", "-no-xattrs", "-quiet", "-no-progress"});
        EXPECT_TRUE(made.exit.ok()) << made.err;
        std::string squashfs = read(image);
        // Each key must occur exactly once in the image, so only the intended name changes. Equal
        // lengths keep every offset in the image right; for example, "--" becomes "..".
        for (auto& [from, to] : renames) {
            EXPECT_EQ(from.size(), to.size()) << from;
            const auto at = squashfs.find(from);
            EXPECT_NE(at, std::string::npos) << from;
            EXPECT_EQ(squashfs.find(from, at + 1), std::string::npos) << from << " is not unique in the image";
            if (at != std::string::npos) squashfs.replace(at, from.size(), to);
        }
        std::string bytes = read(KAM_APPIMAGE_RUNTIME);
        // Offset 8 of the ELF header is where AppImage type 2 puts its magic; FileLayoutAndImage
        // expects the same three bytes in the real package.
        bytes.replace(8, 3, "AI\x02");
        // A space in the folder's name makes every start exercise a package path that holds a
        // blank.
        const auto package = base / "with space" / (name + ".AppImage");
        // The package is the runtime followed directly by the image, so the image starts at the
        // runtime file's size.
        write(package, bytes + squashfs, fs::perms(0755));
        return package;
    }
};

// --- the real package ---

TEST(AppImage, FileLayoutAndImage) {
    const std::string bytes = read(KAM_APPIMAGE);
    // At least 1 MiB (1 << 20 bytes), as the package carries the program and its libraries.
    ASSERT_GT(bytes.size(), 1u << 20);
    EXPECT_EQ(bytes.substr(0, 4),
              "\x7f"
              "ELF");
    EXPECT_EQ(bytes.substr(8, 3), std::string("AI\x02", 3)) << "the type 2 magic";
    // The image starts where the runtime's ELF file ends.
    auto offset = run(KAM_APPIMAGE, {"--appimage-offset"});
    ASSERT_TRUE(offset.exit.ok()) << offset.err;
    EXPECT_EQ(offset.out, std::to_string(fs::file_size(KAM_APPIMAGE_RUNTIME)) + "\n");
    // "hsqs" is the squashfs superblock magic as it lies in the file.
    EXPECT_EQ(bytes.substr(fs::file_size(KAM_APPIMAGE_RUNTIME), 4), "hsqs");

    // -o makes unsquashfs read the image at that offset inside the package. -l lists each entry
    // prefixed with "squashfs-root/".
    auto listing = run("unsquashfs", {"-l", "-o", std::to_string(fs::file_size(KAM_APPIMAGE_RUNTIME)), KAM_APPIMAGE});
    ASSERT_TRUE(listing.exit.ok()) << listing.err;
    std::set<std::string> listed, libs;
    for (auto& l : lines(listing.out)) {
        if (!l.starts_with("squashfs-root/")) continue;
        // "squashfs-root/" is 14 characters and "usr/lib/" is 8. The folder "usr/lib" itself has
        // no trailing slash, so it stays in `listed`.
        const auto p = l.substr(14);
        // Library names are kept apart, so the exact comparison below does not depend on which
        // libraries are bundled; the checks after it name the few that matter.
        if (p.starts_with("usr/lib/")) libs.insert(p.substr(8));
        else listed.insert(p);
    }
    const std::set<std::string> expected = {".DirIcon",
                                            "AppRun",
                                            "kam-launcher.desktop",
                                            "kam-launcher.png",
                                            "usr",
                                            "usr/bin",
                                            "usr/bin/kam-launcher",
                                            "usr/lib",
                                            "usr/share",
                                            "usr/share/applications",
                                            "usr/share/applications/kam-launcher.desktop",
                                            "usr/share/icons",
                                            "usr/share/icons/hicolor",
                                            "usr/share/icons/hicolor/32x32",
                                            "usr/share/icons/hicolor/32x32/apps",
                                            "usr/share/icons/hicolor/32x32/apps/kam-launcher.png",
                                            "usr/share/icons/hicolor/128x128",
                                            "usr/share/icons/hicolor/128x128/apps",
                                            "usr/share/icons/hicolor/128x128/apps/kam-launcher.png",
                                            "usr/share/icons/hicolor/256x256",
                                            "usr/share/icons/hicolor/256x256/apps",
                                            "usr/share/icons/hicolor/256x256/apps/kam-launcher.png"};
    // An exact set, so any extra entry or any missing one fails.
    EXPECT_EQ(listed, expected);
    EXPECT_TRUE(libs.contains("libsodium.so.23")) << "a library the desktop does not bring";
    EXPECT_FALSE(libs.contains("libwebkit2gtk-4.1.so.0")) << "the host's own";
    // libcurl with OpenSSL alone: nothing of RTMP, LDAP, Kerberos or a second TLS library.
    for (const char* dragged : {"librtmp.so.1", "libldap-2.5.so.0", "libgnutls.so.30", "libgssapi_krb5.so.2",
                                "libssh2.so.1", "libnettle.so.8"})
        EXPECT_FALSE(libs.contains(dragged)) << dragged;
}

TEST(AppImage, AppDirRunsOnTheDesktopLibrariesAlone) {
    // This is a plain TEST without the fixture, so it makes and removes its own folder.
    const auto dir = fs::temp_directory_path() / ("kam-appimage-appdir-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    // --appimage-extract unpacks into squashfs-root under the working directory given here.
    auto x = run(KAM_APPIMAGE, {"--appimage-extract"}, dir);
    ASSERT_TRUE(x.exit.ok()) << x.err;
    const auto root = dir / "squashfs-root";

    // The desktop entry the format asks for, and the icon it names.
    auto valid = run("desktop-file-validate", {(root / "kam-launcher.desktop").string()});
    // Valid means exit 0 and no warning on either stream.
    EXPECT_TRUE(valid.exit.ok() && valid.out.empty() && valid.err.empty()) << valid.out << valid.err;
    const auto entry = read(root / "kam-launcher.desktop");
    // The line breaks on both sides match whole lines only, so a line such as
    // "Icon=kam-launcher-old" would not pass.
    EXPECT_NE(entry.find("\nIcon=kam-launcher\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nExec=kam-launcher\n"), std::string::npos) << entry;
    const auto icon = read(root / ".DirIcon");
    ASSERT_GE(icon.size(), 24u);
    // Bytes 1 to 3 of the PNG signature spell "PNG".
    EXPECT_EQ(icon.substr(1, 3), "PNG");
    // Bytes 16 to 23 are IHDR's width and height, each a big-endian 32-bit number: 0x100 and
    // 0x100, that is 256 by 256.
    EXPECT_EQ(icon.substr(16, 8), std::string("\0\0\1\0\0\0\1\0", 8)) << "256 x 256";
    EXPECT_EQ(read(root / "kam-launcher.png"), icon);
    // The theme's sizes, each its own picture of that size.
    for (const auto& [size, source] :
         {std::pair{"32x32", "32x32.png"}, std::pair{"128x128", "128x128.png"}, std::pair{"256x256", "128x128@2x.png"}})
        EXPECT_EQ(read(root / "usr/share/icons/hicolor" / size / "apps/kam-launcher.png"),
                  read(fs::path(KAM_SOURCE_DIR) / "icons" / source))
            << size;

    // Every library the program or a bundled library needs is in the image or is one the host
    // must have (GTK 3, WebKitGTK 4.1 and what they load, the C library), never both; and
    // nothing is bundled that only the host's own libraries need: those bring theirs.
    auto host = run(KAM_SOURCE_DIR "/packaging/appimage/host-libraries", {KAM_APPIMAGE_PROGRAM});
    ASSERT_TRUE(host.exit.ok()) << host.err;
    const auto host_libs = lines(host.out);
    const std::set<std::string> host_set(host_libs.begin(), host_libs.end());
    EXPECT_TRUE(host_set.contains("libgtk-3.so.0") && host_set.contains("libwebkit2gtk-4.1.so.0")) << host.out;
    // Collects the names in objdump -p's NEEDED lines, which read like "  NEEDED  libfoo.so.1".
    const auto needs = [](const fs::path& object) {
        std::vector<std::string> out;
        for (auto& l : lines(run("objdump", {"-p", object.string()}).out)) {
            std::istringstream in(l);
            std::string key, name;
            if (in >> key >> name && key == "NEEDED") out.push_back(name);
        }
        return out;
    };
    // Walks the dependencies from the program, following only libraries inside the image, each
    // once, since `reached` refuses a name seen before. Host libraries are leaves.
    std::set<std::string> reached;
    std::vector<fs::path> todo = {root / "usr/bin/kam-launcher"};
    while (!todo.empty()) {
        const auto object = todo.back();
        todo.pop_back();
        for (const auto& name : needs(object)) {
            const bool inside = fs::exists(root / "usr/lib" / name);
            // Each needed name must be either in usr/lib or in the host's list, never both and
            // never neither.
            EXPECT_NE(inside, host_set.contains(name)) << object.filename() << " needs " << name;
            if (inside && reached.insert(name).second) todo.push_back(root / "usr/lib" / name);
        }
    }
    // Every file in usr/lib must have been reached from the program. A library that only host
    // libraries need was never pushed, so it fails here.
    int bundled = 0;
    for (auto& e : fs::directory_iterator(root / "usr/lib")) {
        EXPECT_TRUE(reached.contains(e.path().filename().string())) << e.path() << ": only the host's own need it";
        ++bundled;
    }
    // The linker finds all of it, each bundled library in the image.
    auto ldd = run("ldd", {(root / "usr/bin/kam-launcher").string()});
    ASSERT_TRUE(ldd.exit.ok()) << ldd.err;
    EXPECT_EQ(ldd.out.find("not found"), std::string::npos) << ldd.out;
    for (auto& l : lines(ldd.out)) {
        const auto arrow = l.find(" => ");
        if (arrow == std::string::npos) continue;
        // ldd lines read like "\tlibfoo.so.1 => /path/libfoo.so.1 (0x...)". The name lies between
        // the leading tabs and " => ", and the path between that and " (". Lines with no arrow are
        // skipped.
        const auto name = l.substr(l.find_first_not_of('\t'), arrow - l.find_first_not_of('\t'));
        const auto path = l.substr(arrow + 4, l.find(" (") - arrow - 4);
        if (reached.contains(name)) {
            // weakly_canonical resolves links first. The trailing "/" keeps a sibling such as
            // "squashfs-root2" from passing.
            EXPECT_TRUE(fs::weakly_canonical(path).string().starts_with(root.string() + "/")) << l;
        }
    }
    // At least one library must be bundled, or the walk above proves nothing.
    EXPECT_GT(bundled, 0);
    fs::remove_all(dir);
}

// The packing reads the symbol versions of every object it bundles and refuses one that would
// need a C library newer than 2.34 (Debian's own libarchive asks for 2.36's arc4random_buf).
TEST(AppImage, PackingRefusesWhatNeedsANewerCLibrary) {
    const auto dir = fs::temp_directory_path() / ("kam-appimage-glibc-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "libs");
    // The library's path under Debian's x86_64 multiarch layout.
    const fs::path debian = "/usr/lib/x86_64-linux-gnu/libarchive.so.13";
    auto versions = run(KAM_SOURCE_DIR "/packaging/appimage/symbol-versions", {debian.string()});
    // The test is skipped unless this libarchive asks for GLIBC 2.36, so the packing has something
    // to refuse.
    if (versions.out.find("\tGLIBC\t2.36") == std::string::npos)
        GTEST_SKIP() << "this libarchive needs no 2.36: " << versions.out;
    fs::copy_file(debian, dir / "libs" / "libarchive.so.13");
    // make-appimage is given the runtime, the program, a version, the output path and a folder of
    // libraries to bundle.
    auto packed = run(
        KAM_SOURCE_DIR "/packaging/appimage/make-appimage",
        {KAM_APPIMAGE_RUNTIME, KAM_APPIMAGE_PROGRAM, "0.0.1", (dir / "p.AppImage").string(), (dir / "libs").string()});
    // The packing must fail, name the library by its place in usr/lib and the version it needs,
    // and write no package.
    EXPECT_FALSE(packed.exit.ok());
    EXPECT_NE(packed.err.find("usr/lib/libarchive.so.13 needs GLIBC_2.36"), std::string::npos) << packed.err;
    EXPECT_FALSE(fs::exists(dir / "p.AppImage"));
    fs::remove_all(dir);
}

// Nor one that would need a C++ library newer than GCC 12's (Ubuntu 22.04's): a libarchive of
// our own linked against a stand-in C++ library that names the newer interface.
TEST(AppImage, PackingRefusesWhatNeedsANewerCxxLibrary) {
    // One round for each version node, each in a fresh folder, since the folder is removed at the
    // start of every round.
    for (const std::string needs : {"GLIBCXX_3.4.31", "CXXABI_1.3.14"}) {
        SCOPED_TRACE(needs);
        const auto dir = fs::temp_directory_path() / ("kam-appimage-cxx-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        write(dir / "newer.c", "void kam_newer(void) {}\n");
        // The version script exports kam_newer under the node named by `needs` and hides every
        // other symbol.
        write(dir / "newer.map", needs + " { global: kam_newer; local: *; };\n");
        write(dir / "archive.c", "void kam_newer(void);\nvoid archive_version_number(void) { kam_newer(); }\n");
        fs::create_directories(dir / "stub");
        fs::create_directories(dir / "libs");
        // The stub takes the soname libstdc++.so.6, so whatever links against it records that name
        // together with the node's version.
        auto stub = run(KAM_C_COMPILER,
                        {"-shared", "-fPIC", "-o", (dir / "stub/libstdc++.so.6").string(), (dir / "newer.c").string(),
                         "-Wl,-soname,libstdc++.so.6", "-Wl,--version-script=" + (dir / "newer.map").string()});
        ASSERT_TRUE(stub.exit.ok()) << stub.err;
        // -l: links by exact file name, found through -L in the stub folder, so libarchive.so.13
        // needs kam_newer at the stub's version.
        auto lib = run(KAM_C_COMPILER, {"-shared", "-fPIC", "-o", (dir / "libs/libarchive.so.13").string(),
                                        (dir / "archive.c").string(), "-Wl,-soname,libarchive.so.13",
                                        "-L" + (dir / "stub").string(), "-l:libstdc++.so.6"});
        ASSERT_TRUE(lib.exit.ok()) << lib.err;
        auto packed = run(KAM_SOURCE_DIR "/packaging/appimage/make-appimage",
                          {KAM_APPIMAGE_RUNTIME, KAM_APPIMAGE_PROGRAM, "0.0.1", (dir / "p.AppImage").string(),
                           (dir / "libs").string()});
        EXPECT_FALSE(packed.exit.ok());
        // The error names the requirement this round planted, GLIBCXX or CXXABI.
        EXPECT_NE(packed.err.find("usr/lib/libarchive.so.13 needs " + needs), std::string::npos) << packed.err;
        EXPECT_FALSE(fs::exists(dir / "p.AppImage"));
        fs::remove_all(dir);
    }
}

// --- the runtime on small packages ---

// Writes what it was given to the file named by its first argument, and ends with 7.
const std::string reporting_app_run = R"sh(#!/bin/sh
out=$1; shift
{
  echo "APPIMAGE=$APPIMAGE"; echo "APPDIR=$APPDIR"; echo "ARGV0=$ARGV0"; echo "OWD=$OWD"
  for a in "$@"; do echo "arg=$a"; done
  echo "mode=$(stat -c %a "$APPDIR")"
  grep -F " $APPDIR " /proc/mounts | cut -d' ' -f3,4 | sed 's/^/mount=/'
  if touch "$APPDIR/usr/new" 2>/dev/null; then echo write=yes; else echo write=no; fi
  cat "$APPDIR/usr/data"
} > "$out"
exit 7
)sh";

// Parses AppRun's report. A line without "=" is the data file's content. Each "arg=" line is added
// to "args" followed by "|", so "one" and "two words" give "one|two words|". Any other line splits
// at its first "=" into key and value.
std::map<std::string, std::string> report(const fs::path& file) {
    std::map<std::string, std::string> r;
    for (auto& l : lines(read(file))) {
        const auto eq = l.find('=');
        if (eq == std::string::npos) r["data"] = l;
        else if (l.starts_with("arg=")) r["args"] += l.substr(eq + 1) + "|";
        else r[l.substr(0, eq)] = l.substr(eq + 1);
    }
    return r;
}

// A mount point stands in /proc/mounts as a field with a blank on each side.
bool mounted(const std::string& dir) {
    for (auto& l : lines(read("/proc/mounts")))
        if (l.find(" " + dir + " ") != std::string::npos) return true;
    return false;
}

TEST_F(AppImageRuntime, RunsAppRunMountedOrExtracted) {
    // The data file lets the report prove that AppRun read from the image itself.
    const auto package = small_package("Small App", reporting_app_run, {{"usr/data", "from the image"}});
    const auto owd = base / "where the player was";
    fs::create_directories(owd);
    // Extracting first: a machine without FUSE skips the mounted start only.
    for (const bool extract : {true, false}) {
        SCOPED_TRACE(extract ? "extract and run" : "through FUSE");
        const auto out = base / (extract ? "extracted.txt" : "mounted.txt");
        // The report file goes first, so AppRun's $1 is where it writes; the two words stay a
        // single argument.
        auto r = start(package, extract, {out.string(), "one", "two words"}, owd);
        // Without FUSE the runtime extracts instead and says so on stderr. The mounted round is
        // then skipped, and the extract round has already been checked.
        if (!extract && r.err.find("FUSE") != std::string::npos)
            GTEST_SKIP() << "FUSE cannot mount here, so it extracted: " << r.err;
        // AppRun ends with 7, and the runtime must return that status unchanged.
        EXPECT_TRUE(r.exit.normal && r.exit.code == 7) << "AppRun's exit status comes back: " << r.exit.code << r.err;
        auto got = report(out);
        EXPECT_EQ(got["APPIMAGE"], package.string());
        EXPECT_EQ(got["ARGV0"], package.string());
        // OWD must be the folder the package was started in, even though AppRun runs elsewhere.
        EXPECT_EQ(got["OWD"], owd.string());
        EXPECT_EQ(got["args"], "one|two words|");
        EXPECT_EQ(got["data"], "from the image");
        const auto appdir = got["APPDIR"];
        ASSERT_TRUE(appdir.starts_with("/")) << appdir;
        if (extract) {
            // The notice is exactly one line, naming the package's file and the private copy's
            // path.
            EXPECT_EQ(r.err, "Small App.AppImage: APPIMAGE_EXTRACT_AND_RUN is set; running from a private copy in " +
                                 appdir + "\n");
            EXPECT_EQ(got["mode"], "700") << "a private folder";
            // The private copy is no mount, so the report has no mount line and the map gives "".
            EXPECT_EQ(got["mount"], "");
        } else {
            EXPECT_EQ(r.err, "");
            // The mount has its own type, is read-only, and the touch in AppRun fails.
            EXPECT_TRUE(got["mount"].starts_with("fuse.kam-appimage ro,")) << got["mount"];
            EXPECT_EQ(got["write"], "no");
        }
        // Once AppRun ends, the runtime has removed the copy or unmounted the image.
        EXPECT_FALSE(fs::exists(appdir)) << "left behind: " << appdir;
        EXPECT_FALSE(mounted(appdir)) << "still mounted: " << appdir;
    }
}

TEST_F(AppImageRuntime, ExtractsWhenTheMountIsRefused) {
    const auto package = small_package("Small App", reporting_app_run, {{"usr/data", "from the image"}});
    const auto out = base / "report.txt";
    // A /dev/fuse that is no FUSE device, in a mount namespace of the test's own.
    auto r = run("unshare", {"--mount", "sh", "-c", "mount --bind /dev/null /dev/fuse || exit 200\nexec \"$@\"", "sh",
                             package.string(), out.string()});
    if (r.exit.normal && r.exit.code == 200) GTEST_SKIP() << "no mount namespace of our own here: " << r.err;
    EXPECT_TRUE(r.exit.normal && r.exit.code == 7) << r.exit.code << r.err;
    auto got = report(out);
    // The runtime must name the refused mount, then fall back to a private copy.
    EXPECT_EQ(r.err,
              "Small App.AppImage: the FUSE mount was refused; running from a private copy in " + got["APPDIR"] + "\n");
    EXPECT_EQ(got["data"], "from the image");
    EXPECT_EQ(got["mode"], "700");
    // The copy is gone after AppRun ends.
    EXPECT_FALSE(fs::exists(got["APPDIR"]));
}

TEST_F(AppImageRuntime, PackageOptions) {
    const auto package = small_package("Small App", "#!/bin/sh\necho ran\n",
                                       {{"usr/share/a.txt", "a"}, {"usr/share/b.dat", "b"}});
    // --appimage-help must list the options and the variable without starting AppRun.
    auto help = run(package.string(), {"--appimage-help"});
    EXPECT_TRUE(help.exit.ok());
    for (const char* opt : {"--appimage-extract", "--appimage-offset", "APPIMAGE_EXTRACT_AND_RUN"})
        EXPECT_NE(help.out.find(opt), std::string::npos) << opt;
    EXPECT_EQ(help.out.find("ran"), std::string::npos) << "AppRun does not run";

    const auto here = base / "cwd";
    fs::create_directories(here);
    // With a pattern, only matching entries are extracted: a.txt deep in usr/share, but neither
    // b.dat nor AppRun.
    auto some = run(package.string(), {"--appimage-extract", "*.txt"}, here);
    EXPECT_TRUE(some.exit.ok()) << some.err;
    EXPECT_EQ(read(here / "squashfs-root/usr/share/a.txt"), "a");
    EXPECT_FALSE(fs::exists(here / "squashfs-root/usr/share/b.dat"));
    EXPECT_FALSE(fs::exists(here / "squashfs-root/AppRun"));
    // A full extraction into the same folder must also succeed over the earlier partial one.
    auto all = run(package.string(), {"--appimage-extract"}, here);
    EXPECT_TRUE(all.exit.ok()) << all.err;
    EXPECT_EQ(read(here / "squashfs-root/AppRun"), "#!/bin/sh\necho ran\n");
    // The extracted AppRun keeps its owner's execute bit.
    EXPECT_TRUE((fs::status(here / "squashfs-root/AppRun").permissions() & fs::perms::owner_exec) != fs::perms::none);

    auto unknown = run(package.string(), {"--appimage-frobnicate"});
    // An unknown option fails with exactly one line on stderr.
    EXPECT_FALSE(unknown.exit.ok());
    EXPECT_EQ(lines(unknown.err).size(), 1u) << unknown.err;
}

// Bytes that do not compress, so the image is as large as its data.
std::string noise(std::size_t size) {
    // The fixed seed gives the same bytes on every run; each char is the low byte of one 32-bit
    // draw.
    std::mt19937 gen(7);
    std::string data(size, '\0');
    for (auto& ch : data) ch = static_cast<char>(gen());
    return data;
}

TEST_F(AppImageRuntime, DamagedPackagesFailWithOneLine) {
    // 64 KiB of noise gives the image a data region large enough for a cut to land inside it.
    const auto good = small_package("Small App", "#!/bin/sh\necho ran\n", {{"usr/data", noise(1 << 16)}});
    const std::string bytes = read(good);
    const std::size_t offset = fs::file_size(KAM_APPIMAGE_RUNTIME);
    struct Case {
        const char* name;
        std::string bytes;
        const char* says;
    };
    std::string bad_magic = bytes, bad_compression = bytes, bad_tables = bytes;
    // "nope" replaces the "hsqs" magic at the image's start.
    bad_magic.replace(offset, 4, "nope");
    // 99 lies outside the compression ids squashfs defines.
    bad_compression[offset + 20] = 99;  // the superblock's compression id
    // The tables lie at the image's end, just before the padding.
    const std::size_t used = offset + (bytes[offset + 40] & 0xff) + ((bytes[offset + 41] & 0xff) << 8) +
                             ((bytes[offset + 42] & 0xff) << 16);
    // The last 64 bytes of the used image are overwritten with 0xA5.
    std::fill(bad_tables.begin() + static_cast<long>(used) - 64, bad_tables.begin() + static_cast<long>(used), '\xa5');
    // The first cut keeps half the image, and the second keeps none of it.
    const std::vector<Case> cases = {
        {"cut inside the image", bytes.substr(0, offset + (bytes.size() - offset) / 2), "truncated"},
        {"cut right after the program part", bytes.substr(0, offset), "truncated"},
        {"no squashfs image", bad_magic, "corrupt"},
        {"unknown compression", bad_compression, "compressed in a way"},
        {"garbled tables", bad_tables, "corrupt"},
    };
    for (auto& c : cases)
        for (const bool extract : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (extract ? ", extract and run" : ", through FUSE"));
            const auto damaged = base / "damaged.AppImage";
            write(damaged, c.bytes, fs::perms(0755));
            auto r = start(damaged, extract, {}, base);
            // Each case must end normally with a nonzero status, not by a signal.
            EXPECT_TRUE(r.exit.normal && r.exit.code != 0) << r.exit.code;
            EXPECT_EQ(r.out, "") << "AppRun never ran";
            const auto said = lines(r.err);
            // Exactly one line on stderr, starting with the damaged package's file name.
            ASSERT_EQ(said.size(), 1u) << r.err;
            EXPECT_TRUE(said[0].starts_with("damaged.AppImage: ")) << said[0];
            EXPECT_NE(said[0].find(c.says), std::string::npos) << said[0];
        }
}

TEST_F(AppImageRuntime, NoSpaceToExtract) {
    // 1 MiB of noise cannot fit in the 256 KiB tmpfs below.
    const auto package = small_package("Small App", "#!/bin/sh\necho ran\n", {{"usr/data", noise(1 << 20)}});
    const auto tiny = base / "tiny";
    fs::create_directories(tiny);
    // A 256 KiB folder of its own for the private copy, in a mount namespace of the test's own.
    auto r = run("unshare", {"--mount", "sh", "-c",
                             "mount -t tmpfs -o size=256k tmpfs \"$1\" || exit 200\n"
                             "TMPDIR=$1 APPIMAGE_EXTRACT_AND_RUN=1 \"$2\"; code=$?\n"
                             "ls -A \"$1\" >&2; exit $code",
                             "sh", tiny.string(), package.string()});
    if (r.exit.normal && r.exit.code == 200) GTEST_SKIP() << "no tmpfs of our own here: " << r.err;
    // 200 is kept for the case where the tmpfs could not be mounted.
    EXPECT_TRUE(r.exit.normal && r.exit.code != 0 && r.exit.code != 200) << r.exit.code;
    EXPECT_EQ(r.out, "") << "AppRun never ran";
    const auto said = lines(r.err);
    ASSERT_EQ(said.size(), 2u) << "the notice, then the one line of the failure; nothing left behind: " << r.err;
    EXPECT_NE(said[0].find("running from a private copy"), std::string::npos) << said[0];
    EXPECT_NE(said[1].find("No space left on device"), std::string::npos) << said[1];
}

// Every entry lands strictly inside the target folder, never through a link: neither one
// named in the image nor one found in the target. An entry that would climb out fails the
// whole extraction with one line; AppRun never runs.
TEST_F(AppImageRuntime, ExtractionStaysInsideItsFolder) {
    const auto outside = base / "outside";  // where a link of the image points
    struct Case {
        const char* name;
        std::map<std::string, std::string> files, links, renames;
        bool planted_usr;  // squashfs-root/usr is a link to `outside` before extracting
        bool refused;      // the image is corrupt: nothing runs
    };
    // The renames work after packing: "--" becomes "..", and "..-..-escape" becomes
    // "../../escape", a name holding slashes. In the third case the folder linkR is renamed to
    // linkQ, next to the link linkQ that points outside, so the image holds two entries named
    // linkQ.
    const std::vector<Case> cases = {
        {"a folder named ..", {{"--/escaped", "out"}}, {}, {{"--", ".."}}, false, true},
        {"a file named ../../escape", {{"..-..-escape", "out"}}, {}, {{"..-..-escape", "../../escape"}}, false, true},
        {"a link followed by a folder of its name",
         {{"linkR/escaped", "out"}},
         {{"linkQ", outside.string()}},
         {{"linkR", "linkQ"}},
         false,
         false},
        {"a link planted as squashfs-root/usr", {}, {}, {}, true, false},
    };
    for (const auto& c : cases)
        for (const bool run_it : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (run_it ? ", extract and run" : ", --appimage-extract"));
            if (run_it && c.planted_usr) continue;  // the private copy's folder is new: nothing planted there
            // base is emptied every round, since crafted_package writes under it and an earlier
            // round may have left files there.
            fs::remove_all(base);
            fs::create_directories(outside);
            auto files = c.files;
            // Every package carries usr/data, so a case that succeeds can be checked for it.
            files["usr/data"] = "from the image";
            const auto package = crafted_package("Crafted", "#!/bin/sh\necho ran\n", files, c.links, c.renames);
            // Three levels below `base`, so anything that climbs out still lands where we look.
            const auto here = base / "a" / "b" / "c";
            fs::create_directories(here);
            if (c.planted_usr) {
                fs::create_directories(here / "squashfs-root");
                fs::create_directory_symlink(outside, here / "squashfs-root" / "usr");
            }
            // With TMPDIR set to `here`, the private copy is made under `here`; otherwise the
            // package is extracted into `here`.
            auto r = run_it ? run("env", {"TMPDIR=" + here.string(), "APPIMAGE_EXTRACT_AND_RUN=1", package.string()})
                            : run(package.string(), {"--appimage-extract"}, here);
            if (c.refused) {
                EXPECT_FALSE(r.exit.ok());
                EXPECT_EQ(r.out.find("ran"), std::string::npos) << "AppRun never runs";
                const auto said = lines(r.err);
                // Earlier lines may come first; the last line on stderr must say that the image is
                // corrupt.
                EXPECT_TRUE(!said.empty() && said.back().find("the image is corrupt") != std::string::npos) << r.err;
            } else {
                EXPECT_TRUE(r.exit.ok()) << r.err;
                if (!run_it) {
                    EXPECT_EQ(read(here / "squashfs-root/usr/data"), "from the image");
                    // A planted link must be replaced, not followed: usr ends up a real folder
                    // holding the data.
                    EXPECT_FALSE(fs::is_symlink(here / "squashfs-root/usr"));
                }
            }
            // Nothing may arrive through a link, whether it came from the image or was planted.
            EXPECT_TRUE(fs::is_empty(outside)) << "written through a link";
            // "../../escape", taken from squashfs-root in `here`, would land in base/a/b, so every
            // level up to base is checked.
            for (const auto& dir : {base, base / "a", base / "a" / "b", here})
                for (const char* escaped : {"escaped", "escape"})
                    EXPECT_FALSE(fs::exists(dir / escaped)) << "written outside: " << (dir / escaped);
        }
}

}  // namespace
