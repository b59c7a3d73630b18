// The program at the head of the package: an ELF file with the squashfs image of the AppDir
// appended at its end. It mounts the image read-only through FUSE and runs AppRun from it;
// without FUSE it unpacks the image into a fresh private folder and runs AppRun from there.
// Either way a keeper process unmounts or removes the folder once the program has ended.
#define _GNU_SOURCE
#define FUSE_USE_VERSION 32

#include <elf.h>
#include <errno.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdarg.h>
#include <stdbool.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fuse3/fuse_lowlevel.h>
#undef _POSIX_C_SOURCE  // the library's config header sets its own
#include <ll.h>
#include <squashfuse.h>

// Empty sections the format reserves for update information and a signature.
__attribute__((section(".upd_info"), used, retain)) static const char update_information[1024];
__attribute__((section(".sha256_sig"), used, retain)) static const char signature[1024];
__attribute__((section(".sig_key"), used, retain)) static const char signature_key[8192];

// Our images are compressed with zstd. The library can also decode lzo and lz4, which would
// tie the host to two more libraries; those two decoders answer "cannot" instead.
int lzo1x_decompress_safe(const unsigned char* in, unsigned long in_len, unsigned char* out, unsigned long* out_len,
                          void* wrk) {
    (void)in, (void)in_len, (void)out, (void)out_len, (void)wrk;
    return -1;
}
int LZ4_decompress_safe(const char* src, char* dst, int compressed, int capacity) {
    (void)src, (void)dst, (void)compressed, (void)capacity;
    return -1;
}

enum { RUNTIME_FAILED = 127 };

static const char* self_name = "KaM_Launcher.AppImage";

// Every failure is one line on standard error and a non-zero exit.
__attribute__((noreturn, format(printf, 1, 2))) static void die(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    fprintf(stderr, "%s: ", self_name);
    vfprintf(stderr, fmt, ap);
    fputc('\n', stderr);
    va_end(ap);
    exit(RUNTIME_FAILED);
}

static bool read_at(int fd, void* buf, size_t size, off_t at) {
    for (size_t done = 0; done < size;) {
        ssize_t n = pread(fd, (char*)buf + done, size - done, at + (off_t)done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += (size_t)n;
    }
    return true;
}

// Where the ELF part ends: the furthest of its headers, its section table and its sections.
static off_t elf_end(int fd, off_t file_size) {
    Elf64_Ehdr eh;
    if (!read_at(fd, &eh, sizeof eh, 0) || memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 ||
        eh.e_ident[EI_CLASS] != ELFCLASS64)
        die("this file is not a 64-bit ELF program");
    uint64_t end = eh.e_ehsize;
    uint64_t ph_end = eh.e_phoff + (uint64_t)eh.e_phnum * eh.e_phentsize;
    uint64_t sh_end = eh.e_shoff + (uint64_t)eh.e_shnum * eh.e_shentsize;
    if (ph_end > end) end = ph_end;
    if (sh_end > end) end = sh_end;
    if (sh_end > (uint64_t)file_size) die("the file is truncated (its program part is incomplete)");
    for (unsigned i = 0; i < eh.e_shnum; ++i) {
        Elf64_Shdr sh;
        if (!read_at(fd, &sh, sizeof sh, (off_t)(eh.e_shoff + (uint64_t)i * eh.e_shentsize)))
            die("the file is truncated (its program part is incomplete)");
        if (sh.sh_type != SHT_NOBITS && sh.sh_offset + sh.sh_size > end) end = sh.sh_offset + sh.sh_size;
    }
    return (off_t)end;
}

// The image behind the ELF part, checked before anything uses it.
typedef struct {
    const char* path;
    int fd;
    off_t offset;
    sqfs fs;
} Image;

static void open_image(Image* im) {
    struct stat st;
    if (fstat(im->fd, &st) != 0) die("cannot read %s: %s", im->path, strerror(errno));
    im->offset = elf_end(im->fd, st.st_size);
    struct squashfs_super_block sb;
    if (st.st_size < im->offset + (off_t)sizeof sb)
        die("the file is truncated: it ends before its image (at byte %lld)", (long long)im->offset);
    if (!read_at(im->fd, &sb, sizeof sb, im->offset) || sb.s_magic != SQUASHFS_MAGIC)
        die("the image is corrupt: no squashfs image at byte %lld", (long long)im->offset);
    if ((uint64_t)im->offset + sb.bytes_used > (uint64_t)st.st_size)
        die("the file is truncated: its image needs %llu bytes, %llu are there", (unsigned long long)sb.bytes_used,
            (unsigned long long)(st.st_size - im->offset));
    sqfs_err err = sqfs_init(&im->fs, im->fd, (size_t)im->offset);
    if (err == SQFS_BADCOMP) die("the image is compressed in a way this program cannot read");
    if (err != SQFS_OK) die("the image is corrupt: its tables cannot be read");
    // AppRun must be there and readable, or nothing can start: say so before mounting.
    sqfs_inode app_run;
    bool found = false;
    if (sqfs_inode_get(&im->fs, &app_run, sqfs_inode_root(&im->fs)) != SQFS_OK ||
        sqfs_lookup_path(&im->fs, &app_run, "AppRun", &found) != SQFS_OK)
        die("the image is corrupt: its root folder cannot be read");
    if (!found) die("the image holds no AppRun");
    static char head[1 << 16];
    sqfs_off_t size = sizeof head;
    if (S_ISREG(sqfs_mode(app_run.base.inode_type)) && sqfs_read_range(&im->fs, &app_run, 0, &size, head) != SQFS_OK)
        die("the image is corrupt: AppRun cannot be read");
}

// --- extracting ---

// Every entry is made relative to an open folder of the copy (the *at calls), never through
// a path: a link in the image or one planted in the target can never lead a write outside.

static void join(char* out, size_t cap, const char* dir, const char* rel) {
    if ((size_t)snprintf(out, cap, "%s/%s", dir, rel) >= cap) die("a path in the image is too long: %s", rel);
}

// An entry's name is one component; anything else would climb out of its folder.
static bool plain_name(const char* name) {
    return name[0] != '\0' && strcmp(name, ".") != 0 && strcmp(name, "..") != 0 && !strchr(name, '/');
}

// Clears the way for a new entry: extracting again replaces what an earlier extraction left,
// and a link in the way is removed itself, never followed.
static void clear_entry(int dir, const char* name, const char* shown) {
    if (unlinkat(dir, name, 0) == 0 || errno == ENOENT) return;
    if (errno == EISDIR) die("cannot extract %s: a folder is in the way", shown);
    die("cannot extract %s: %s", shown, strerror(errno));
}

static void write_file(Image* im, sqfs_inode* inode, int dir, const char* name, const char* shown, mode_t mode) {
    clear_entry(dir, name, shown);
    int out = openat(dir, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode & 07777);
    if (out < 0) die("cannot extract %s: %s", shown, strerror(errno));
    static char buf[1 << 17];
    for (sqfs_off_t at = 0; at < (sqfs_off_t)inode->xtra.reg.file_size;) {
        sqfs_off_t n = sizeof buf;
        if (sqfs_read_range(&im->fs, inode, at, &n, buf) != SQFS_OK || n <= 0)
            die("the image is corrupt: %s cannot be read", shown);
        for (sqfs_off_t done = 0; done < n;) {
            ssize_t w = write(out, buf + done, (size_t)(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) die("cannot extract %s: %s", shown, strerror(errno));
            done += w;
        }
        at += n;
    }
    if (fchmod(out, mode & 07777) != 0 || close(out) != 0) die("cannot extract %s: %s", shown, strerror(errno));
}

// A folder of the copy, opened; a link or file in its place is replaced by the folder.
static int make_folder(int dir, const char* name, const char* shown, mode_t mode) {
    // Writable for us while we fill it; its own mode once done would need a second pass.
    for (int tries = 0; tries < 2; ++tries) {
        if (mkdirat(dir, name, (mode & 07777) | S_IRWXU) != 0 && errno != EEXIST)
            die("cannot extract %s: %s", shown, strerror(errno));
        int fd = openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) return fd;
        if (errno != ENOTDIR && errno != ELOOP) die("cannot extract %s: %s", shown, strerror(errno));
        clear_entry(dir, name, shown);
    }
    die("cannot extract %s: it keeps changing", shown);
}

// Unpacks the folder `inode` of the image (`rel` its path in the image, "" for the root) into
// the open folder `dir`: every entry, or the files matching `pattern` and all folders.
static void extract_folder(Image* im, sqfs_inode* inode, int dir, const char* dest, const char* rel,
                           const char* pattern, bool list) {
    sqfs_dir d;
    sqfs_dir_entry entry;
    sqfs_name buf;
    sqfs_err err = SQFS_OK;
    if (sqfs_dir_open(&im->fs, inode, &d, 0) != SQFS_OK)
        die("the image is corrupt: the folder /%s cannot be read", rel);
    sqfs_dentry_init(&entry, buf);
    while (sqfs_dir_next(&im->fs, &d, &entry, &err)) {
        const char* name = sqfs_dentry_name(&entry);  // terminated, unlike the buffer
        if (!plain_name(name)) die("the image is corrupt: the folder /%s holds an entry named \"%s\"", rel, name);
        char path[PATH_MAX], shown[PATH_MAX];
        if (rel[0]) join(path, sizeof path, rel, name);
        else if ((size_t)snprintf(path, sizeof path, "%s", name) >= sizeof path) die("a path in the image is too long");
        join(shown, sizeof shown, dest, path);
        if (pattern && fnmatch(pattern, path, 0) != 0 && !sqfs_dentry_is_dir(&entry)) continue;
        sqfs_inode child;
        if (sqfs_inode_get(&im->fs, &child, sqfs_dentry_inode(&entry)) != SQFS_OK)
            die("the image is corrupt: %s cannot be read", path);
        const mode_t mode = sqfs_mode(child.base.inode_type) | child.base.mode;
        if (S_ISDIR(mode)) {
            const int sub = make_folder(dir, name, shown, mode);
            extract_folder(im, &child, sub, dest, path, pattern, list);
            close(sub);
        } else if (S_ISREG(mode)) {
            if (list) printf("%s\n", shown);
            write_file(im, &child, dir, name, shown, mode);
        } else if (S_ISLNK(mode)) {
            char target[PATH_MAX];
            size_t size = sizeof target;
            if (sqfs_readlink(&im->fs, &child, target, &size) != SQFS_OK)
                die("the image is corrupt: the link %s cannot be read", path);
            if (list) printf("%s\n", shown);
            clear_entry(dir, name, shown);
            if (symlinkat(target, dir, name) != 0) die("cannot extract %s: %s", shown, strerror(errno));
        }  // devices, pipes and sockets have no place in a package
    }
    if (err != SQFS_OK) die("the image is corrupt: the folder /%s cannot be read", rel);
}

// Unpacks every entry (or those matching `pattern`) below `dest`, which must be a folder.
static void extract(Image* im, const char* dest, const char* pattern, bool list) {
    const int dir = open(dest, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0) die("cannot extract into %s: %s", dest, strerror(errno));
    sqfs_inode root;
    if (sqfs_inode_get(&im->fs, &root, sqfs_inode_root(&im->fs)) != SQFS_OK)
        die("the image is corrupt: its root folder cannot be read");
    extract_folder(im, &root, dir, dest, "", pattern, list);
    close(dir);
}

static void remove_tree(const char* dir) {
    // Only our own private folder, made by mkdtemp: rm -rf is the plainest complete removal.
    pid_t pid = fork();
    if (pid == 0) {
        execlp("rm", "rm", "-rf", "--", dir, (char*)NULL);
        _exit(127);
    }
    if (pid > 0) waitpid(pid, NULL, 0);
}

// --- running AppRun ---

// This process becomes AppRun (exec), so the program keeps our process id, receives its
// signals directly and its exit status is ours. A keeper child waits for this process to end,
// however it ends (even killed), and then unmounts or removes the private copy.
static int self_pidfd(void) {
    int fd = (int)syscall(SYS_pidfd_open, getpid(), 0);  // close-on-exec
    if (fd < 0) die("cannot watch this process: %s", strerror(errno));
    return fd;
}

static void become_keeper(void) {
    signal(SIGINT, SIG_IGN);  // Ctrl-C and the like end the program; we clean up after it
    signal(SIGTERM, SIG_IGN);
    signal(SIGHUP, SIG_IGN);
    signal(SIGQUIT, SIG_IGN);
    signal(SIGPIPE, SIG_IGN);
}

static void wait_for_end(int pidfd) {
    struct pollfd p = {.fd = pidfd, .events = POLLIN};
    while (poll(&p, 1, -1) < 0 && errno == EINTR) {}
}

__attribute__((noreturn)) static void exec_app(const char* appdir, int argc, char** argv) {
    char app_run[PATH_MAX];
    join(app_run, sizeof app_run, appdir, "AppRun");
    setenv("APPDIR", appdir, 1);
    char** args = calloc((size_t)argc + 1, sizeof *args);
    if (!args) die("out of memory");
    args[0] = app_run;
    for (int i = 1; i < argc; ++i) args[i] = argv[i];
    execv(app_run, args);
    die("cannot run %s: %s", app_run, strerror(errno));
}

static char* private_folder(const char* kind) {
    const char* tmp = getenv("TMPDIR");
    if (!tmp || tmp[0] != '/') tmp = "/tmp";
    char* dir = NULL;
    if (asprintf(&dir, "%s/.%s_KaM_Launcher_XXXXXX", tmp, kind) < 0) die("out of memory");
    if (!mkdtemp(dir)) die("cannot make a private folder in %s: %s", tmp, strerror(errno));  // mode 0700
    return dir;
}

__attribute__((noreturn)) static void extract_and_run(Image* im, const char* why, int argc, char** argv) {
    char* dir = private_folder("extracted");
    fprintf(stderr, "%s: %s; running from a private copy in %s\n", self_name, why, dir);
    // A failed extraction (no space, say) must not leave a half copy behind.
    pid_t pid = fork();
    if (pid < 0) die("cannot extract: %s", strerror(errno));
    if (pid == 0) {
        extract(im, dir, NULL, false);
        _exit(0);
    }
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        remove_tree(dir);
        exit(RUNTIME_FAILED);  // the child said why
    }
    const int pidfd = self_pidfd();
    pid_t keeper = fork();
    if (keeper < 0) {
        remove_tree(dir);
        die("cannot start: %s", strerror(errno));
    }
    if (keeper == 0) {
        become_keeper();
        wait_for_end(pidfd);
        remove_tree(dir);
        _exit(0);
    }
    close(pidfd);
    exec_app(dir, argc, argv);
}

// Whether this machine lets us mount: the device, and for anyone but root the helper.
static const char* fuse_missing(void) {
    if (access("/dev/fuse", R_OK | W_OK) != 0) return "FUSE is not available here (no /dev/fuse)";
    if (geteuid() == 0) return NULL;
    const char* path = getenv("PATH");
    if (!path) path = "/usr/bin:/bin";
    char* copy = strdup(path);
    for (char* dir = strtok(copy, ":"); dir; dir = strtok(NULL, ":")) {
        char candidate[PATH_MAX];
        snprintf(candidate, sizeof candidate, "%s/fusermount3", dir);
        if (access(candidate, X_OK) == 0) {
            free(copy);
            return NULL;
        }
    }
    free(copy);
    return "FUSE is not available here (no fusermount3)";
}

static void quiet(enum fuse_log_level level, const char* fmt, va_list ap) {
    (void)level, (void)fmt, (void)ap;
}

static void* serve(void* session) {
    fuse_session_loop((struct fuse_session*)session);
    return NULL;
}

// The keeper mounts the image and serves it until this process ends. Returns only when the
// system refuses the mount (the caller extracts instead).
static void mount_and_run(Image* im, int argc, char** argv) {
    char* mnt = private_folder("mount");
    const int pidfd = self_pidfd();
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0) die("cannot start: %s", strerror(errno));
    pid_t keeper = fork();
    if (keeper < 0) die("cannot start: %s", strerror(errno));
    if (keeper == 0) {
        become_keeper();
        close(ready[0]);
        static sqfs_ll ll;
        ll.fs = im->fs;
        struct fuse_lowlevel_ops ops = {0};
        ops.lookup = sqfs_ll_op_lookup;
        ops.forget = sqfs_ll_op_forget;
        ops.getattr = sqfs_ll_op_getattr;
        ops.readlink = sqfs_ll_op_readlink;
        ops.open = sqfs_ll_op_open;
        ops.create = sqfs_ll_op_create;
        ops.read = sqfs_ll_op_read;
        ops.release = sqfs_ll_op_release;
        ops.opendir = sqfs_ll_op_opendir;
        ops.readdir = sqfs_ll_op_readdir;
        ops.releasedir = sqfs_ll_op_releasedir;
        ops.statfs = stfs_ll_op_statfs;
        ops.getxattr = sqfs_ll_op_getxattr;
        ops.listxattr = sqfs_ll_op_listxattr;
        char* argv_fuse[] = {(char*)self_name, "-o", "ro,fsname=KaM_Launcher,subtype=kam-appimage", NULL};
        struct fuse_args args = FUSE_ARGS_INIT(3, argv_fuse);
        fuse_set_log_func(quiet);  // a refused mount falls back to extracting: no library noise
        struct fuse_session* se = NULL;
        pthread_t thread;
        if (sqfs_ll_init(&ll) != SQFS_OK || !(se = fuse_session_new(&args, &ops, sizeof ops, &ll)) ||
            fuse_session_mount(se, mnt) != 0) {
            rmdir(mnt);
            _exit(1);  // the pipe closes unanswered
        }
        if (pthread_create(&thread, NULL, serve, se) != 0) {
            fuse_session_unmount(se);
            rmdir(mnt);
            _exit(1);
        }
        (void)!write(ready[1], "y", 1);
        close(ready[1]);
        wait_for_end(pidfd);
        fuse_session_exit(se);
        fuse_session_unmount(se);  // lazy: a process still reading sees its files vanish, not hang
        rmdir(mnt);
        _exit(0);
    }
    close(ready[1]);
    close(pidfd);
    char answer = 0;
    while (read(ready[0], &answer, 1) < 0 && errno == EINTR) {}
    close(ready[0]);
    if (answer == 'y') exec_app(mnt, argc, argv);
    waitpid(keeper, NULL, 0);
    free(mnt);
}

static void help(void) {
    printf(
        "Usage: %s [ARGUMENT...]\n"
        "Runs the KaM Launcher from this package, passing it the arguments.\n\n"
        "Options of the package itself (the program does not see them):\n"
        "  --appimage-help          show this help\n"
        "  --appimage-offset        print the byte offset of the image inside this file\n"
        "  --appimage-extract [PATTERN]\n"
        "                           unpack the image (or the files matching PATTERN) into\n"
        "                           ./squashfs-root\n\n"
        "Environment:\n"
        "  APPIMAGE_EXTRACT_AND_RUN=1  unpack into a private folder and run from there\n"
        "                              instead of mounting through FUSE\n",
        self_name);
}

int main(int argc, char** argv) {
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) die("cannot find this program's own file: %s", strerror(errno));
    self[n] = '\0';
    const char* base = strrchr(self, '/');
    self_name = base ? base + 1 : self;

    Image im = {.path = self};
    im.fd = open(self, O_RDONLY | O_CLOEXEC);
    if (im.fd < 0) die("cannot read %s: %s", self, strerror(errno));

    if (argc > 1 && strncmp(argv[1], "--appimage-", 11) == 0) {
        const char* opt = argv[1];
        if (strcmp(opt, "--appimage-help") == 0) {
            help();
            return 0;
        }
        if (strcmp(opt, "--appimage-offset") == 0) {
            struct stat st;
            fstat(im.fd, &st);
            printf("%lld\n", (long long)elf_end(im.fd, st.st_size));
            return 0;
        }
        if (strcmp(opt, "--appimage-extract") == 0) {
            open_image(&im);
            if (mkdir("squashfs-root", 0755) != 0 && errno != EEXIST)
                die("cannot make squashfs-root: %s", strerror(errno));
            extract(&im, "squashfs-root", argc > 2 ? argv[2] : NULL, true);
            return 0;
        }
        die("unknown option %s (see --appimage-help)", opt);
    }

    open_image(&im);
    // What the program and AppRun read: the package, the name it was started by, the folder
    // the player was in.
    setenv("APPIMAGE", self, 1);
    setenv("ARGV0", argv[0], 1);
    char owd[PATH_MAX];
    if (getcwd(owd, sizeof owd)) setenv("OWD", owd, 1);

    const char* ear = getenv("APPIMAGE_EXTRACT_AND_RUN");
    if (ear && strcmp(ear, "1") == 0) extract_and_run(&im, "APPIMAGE_EXTRACT_AND_RUN is set", argc, argv);
    const char* missing = fuse_missing();
    if (missing) extract_and_run(&im, missing, argc, argv);
    mount_and_run(&im, argc, argv);
    extract_and_run(&im, "the FUSE mount was refused", argc, argv);
}
