// The index served through libfuse3's low-level interface: inode n is node
// n - 1, so the root is FUSE's root inode. This is the one file of the
// tree beside platform/ that includes system headers: those libfuse3's
// interface is written in (struct stat, errno values, signals).
#define FUSE_USE_VERSION 312

#include <fuse_lowlevel.h>

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include "mount/archive_mount.h"
#include "mount/file_reads.h"
#include "platform/name_codec.h"

extern char** environ;

namespace mount {

namespace {

// The tree never changes while it is mounted: the kernel may keep what it
// learnt of names and attributes for as long as it likes.
constexpr double kCacheSeconds = 86400.0;
// Reads larger than the kernel asks for are never needed; this bounds the
// buffer each serving thread keeps.
constexpr std::size_t kLargestRead = 1 << 20;

struct Served {
    const TreeIndex& index;
    platform::File archive;
    struct timespec modified {};
    uid_t owner = 0;
    gid_t group = 0;
    // The kernel opens files itself once told to: no request per open and
    // close. Set before the first request.
    bool kernelOpens = false;
};

Served& servedOf(fuse_req_t request) { return *static_cast<Served*>(fuse_req_userdata(request)); }

// The node of an inode number, if there is one.
std::optional<NodeId> nodeOf(const Served& served, fuse_ino_t inode) {
    if (inode == 0 || inode > served.index.nodes.size()) return std::nullopt;
    return static_cast<NodeId>(inode - 1);
}

struct stat attributesOf(const Served& served, NodeId id) {
    const TreeNode& node = served.index.nodes[id];
    struct stat attributes {};
    attributes.st_ino = fuse_ino_t{id} + 1;
    // Directories say 1 link: the usual "not counted", so that no walker
    // takes the count of subdirectories from it.
    attributes.st_nlink = 1;
    attributes.st_mode = node.directory ? (S_IFDIR | 0555) : (S_IFREG | 0444);
    attributes.st_size = node.directory ? 0 : static_cast<off_t>(node.count);
    attributes.st_blocks = (attributes.st_size + 511) / 512;
    attributes.st_blksize = 4096;
    attributes.st_uid = served.owner;
    attributes.st_gid = served.group;
    attributes.st_atim = attributes.st_mtim = attributes.st_ctim = served.modified;
    return attributes;
}

void lookupName(fuse_req_t request, fuse_ino_t parent, const char* name) {
    const Served& served = servedOf(request);
    const auto directory = nodeOf(served, parent);
    if (!directory) return void(fuse_reply_err(request, ENOENT));
    if (!served.index.nodes[*directory].directory) return void(fuse_reply_err(request, ENOTDIR));
    fuse_entry_param entry{};
    entry.entry_timeout = kCacheSeconds;  // for names that are not there too
    if (const auto child = findChild(served.index, *directory, name)) {
        entry.ino = fuse_ino_t{*child} + 1;
        entry.attr = attributesOf(served, *child);
        entry.attr_timeout = kCacheSeconds;
    }
    fuse_reply_entry(request, &entry);
}

void getAttributes(fuse_req_t request, fuse_ino_t inode, fuse_file_info*) {
    const Served& served = servedOf(request);
    const auto node = nodeOf(served, inode);
    if (!node) return void(fuse_reply_err(request, ENOENT));
    const struct stat attributes = attributesOf(served, *node);
    fuse_reply_attr(request, &attributes, kCacheSeconds);
}

void openFile(fuse_req_t request, fuse_ino_t inode, fuse_file_info* info) {
    const Served& served = servedOf(request);
    const auto node = nodeOf(served, inode);
    if (!node) return void(fuse_reply_err(request, ENOENT));
    if ((info->flags & O_ACCMODE) != O_RDONLY || (info->flags & O_TRUNC))
        return void(fuse_reply_err(request, EROFS));
    if (served.index.nodes[*node].directory) return void(fuse_reply_err(request, EISDIR));
    // ENOSYS, where the kernel takes it so, means success and no further
    // opens; the mount is read-only, so the kernel refuses writing opens
    // itself.
    if (served.kernelOpens) return void(fuse_reply_err(request, ENOSYS));
    info->keep_cache = 1;  // the bytes of a file never change
    fuse_reply_open(request, info);
}

void readFile(fuse_req_t request, fuse_ino_t inode, size_t size, off_t offset, fuse_file_info*) {
    const Served& served = servedOf(request);
    const auto node = nodeOf(served, inode);
    if (!node || offset < 0) return void(fuse_reply_err(request, EINVAL));
    if (served.index.nodes[*node].directory) return void(fuse_reply_err(request, EISDIR));
    thread_local std::vector<std::byte> buffer;
    buffer.resize(std::min(size, kLargestRead));
    const auto read = readFileBytes(served.archive, served.index.nodes[*node],
                                    static_cast<std::uint64_t>(offset), buffer);
    if (!read) return void(fuse_reply_err(request, EIO));
    fuse_reply_buf(request, reinterpret_cast<const char*>(buffer.data()), *read);
}

void openDirectory(fuse_req_t request, fuse_ino_t inode, fuse_file_info* info) {
    const Served& served = servedOf(request);
    const auto node = nodeOf(served, inode);
    if (!node) return void(fuse_reply_err(request, ENOENT));
    if (!served.index.nodes[*node].directory) return void(fuse_reply_err(request, ENOTDIR));
    info->cache_readdir = 1;
    info->keep_cache = 1;
    fuse_reply_open(request, info);
}

// Offsets count ".", ".." and then the children: offset n resumes after
// the n-th of them. With plus, each child comes with what a lookup would
// give, so that a walk of the tree costs no lookup per name.
void listDirectory(fuse_req_t request, fuse_ino_t inode, size_t size, off_t offset, bool plus) {
    const Served& served = servedOf(request);
    const auto node = nodeOf(served, inode);
    if (!node || offset < 0) return void(fuse_reply_err(request, EINVAL));
    const std::span<const NodeId> children = childrenOf(served.index, *node);
    thread_local std::vector<char> buffer;
    buffer.resize(std::min(size, kLargestRead));
    std::size_t filled = 0;
    for (std::size_t position = static_cast<std::size_t>(offset); position < children.size() + 2;
         ++position) {
        NodeId id = 0;
        std::string name;
        if (position < 2) {
            name = position == 0 ? "." : "..";
            id = position == 0 ? *node : served.index.nodes[*node].parent;
        } else {
            id = children[position - 2];
            name = nodeName(served.index, id);
        }
        fuse_entry_param entry{};
        entry.attr = attributesOf(served, id);
        entry.ino = entry.attr.st_ino;
        entry.attr_timeout = entry.entry_timeout = kCacheSeconds;
        char* at = buffer.data() + filled;
        const std::size_t room = buffer.size() - filled;
        const off_t next = static_cast<off_t>(position + 1);
        const std::size_t added =
            plus ? fuse_add_direntry_plus(request, at, room, name.c_str(), &entry, next)
                 : fuse_add_direntry(request, at, room, name.c_str(), &entry.attr, next);
        if (added > room) break;
        filled += added;
    }
    fuse_reply_buf(request, buffer.data(), filled);
}

void readDirectory(fuse_req_t request, fuse_ino_t inode, size_t size, off_t offset,
                   fuse_file_info*) {
    listDirectory(request, inode, size, offset, false);
}

void readDirectoryPlus(fuse_req_t request, fuse_ino_t inode, size_t size, off_t offset,
                       fuse_file_info*) {
    listDirectory(request, inode, size, offset, true);
}

void describeFileSystem(fuse_req_t request, fuse_ino_t) {
    const Served& served = servedOf(request);
    struct statvfs description {};
    description.f_bsize = description.f_frsize = 4096;
    description.f_files = served.index.nodes.size();
    description.f_namemax = 255;
    description.f_flag = ST_RDONLY;
    fuse_reply_statfs(request, &description);
}

// Every change, whatever it is asked of, is refused.
template <class... Arguments>
void refuseChange(fuse_req_t request, Arguments...) {
    fuse_reply_err(request, EROFS);
}
void refuseSymlink(fuse_req_t request, const char*, fuse_ino_t, const char*) {
    fuse_reply_err(request, EROFS);
}

void startConnection(void* userdata, fuse_conn_info* connection) {
    static_cast<Served*>(userdata)->kernelOpens =
        (connection->capable & FUSE_CAP_NO_OPEN_SUPPORT) != 0;
}

fuse_lowlevel_ops servedOperations() {
    fuse_lowlevel_ops operations{};
    operations.init = startConnection;
    operations.lookup = lookupName;
    operations.getattr = getAttributes;
    operations.open = openFile;
    operations.read = readFile;
    operations.opendir = openDirectory;
    operations.readdir = readDirectory;
    operations.readdirplus = readDirectoryPlus;
    operations.statfs = describeFileSystem;
    operations.setattr = refuseChange<fuse_ino_t, struct stat*, int, fuse_file_info*>;
    operations.mknod = refuseChange<fuse_ino_t, const char*, mode_t, dev_t>;
    operations.mkdir = refuseChange<fuse_ino_t, const char*, mode_t>;
    operations.unlink = refuseChange<fuse_ino_t, const char*>;
    operations.rmdir = refuseChange<fuse_ino_t, const char*>;
    operations.symlink = refuseSymlink;
    operations.rename = refuseChange<fuse_ino_t, const char*, fuse_ino_t, const char*, unsigned>;
    operations.link = refuseChange<fuse_ino_t, fuse_ino_t, const char*>;
    operations.write = refuseChange<fuse_ino_t, const char*, size_t, off_t, fuse_file_info*>;
    operations.create = refuseChange<fuse_ino_t, const char*, mode_t, fuse_file_info*>;
    operations.setxattr = refuseChange<fuse_ino_t, const char*, const char*, size_t, int>;
    operations.removexattr = refuseChange<fuse_ino_t, const char*>;
    operations.fallocate = refuseChange<fuse_ino_t, int, off_t, off_t, fuse_file_info*>;
    operations.copy_file_range = refuseChange<fuse_ino_t, off_t, fuse_file_info*, fuse_ino_t,
                                              off_t, fuse_file_info*, size_t, int>;
    return operations;
}

// libfuse's own messages, as vrk's lines: the mount point they may name is
// the user's, shown inert. libfuse writes some lines in pieces; a line goes
// out once it is whole.
void logLine(enum fuse_log_level, const char* format, va_list arguments) {
    static std::mutex mutex;
    static std::string pending;
    char text[1024];
    std::vsnprintf(text, sizeof text, format, arguments);
    const std::lock_guard lock(mutex);
    pending += text;
    for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
        std::string_view line(pending.data(), end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        platform::writeStderrLine("vrk: " + platform::displayText(platform::decodeName(line)));
        pending.erase(0, end + 1);
    }
}

struct SessionDeleter {
    void operator()(fuse_session* session) const { fuse_session_destroy(session); }
};

// The mount options: the user's, then those that keep the folder read-only
// and name it, last so that none of the user's undoes them.
std::vector<std::string> sessionArguments(const MountRequest& request) {
    std::vector<std::string> arguments{"vrk"};
    for (const std::string& option : request.fuseOptions) {
        arguments.push_back("-o");
        arguments.push_back(option);
    }
    arguments.push_back("-o");
    arguments.push_back("ro,default_permissions,fsname=vrk,subtype=vrk");
    return arguments;
}

}  // namespace

std::string mountUnavailableText() { return {}; }

int serveIndex(const TreeIndex& index, platform::File archive, const MountRequest& request,
               report::Diagnostics& diagnostics) {
    Served served{.index = index, .archive = archive};
    struct stat status {};
    if (::fstat(static_cast<int>(archive.native), &status) == 0) served.modified = status.st_mtim;
    served.owner = ::getuid();
    served.group = ::getgid();

    fuse_set_log_func(logLine);
    std::vector<std::string> arguments = sessionArguments(request);
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    fuse_args args = FUSE_ARGS_INIT(static_cast<int>(argv.size()), argv.data());
    const fuse_lowlevel_ops operations = servedOperations();
    std::unique_ptr<fuse_session, SessionDeleter> session(
        fuse_session_new(&args, &operations, sizeof operations, &served));
    fuse_opt_free_args(&args);
    if (!session) {
        report::fail(diagnostics, "the FUSE options were refused (see above)");
        return 1;
    }
    // SIGINT, SIGTERM and SIGHUP end the loop, which then unmounts; libfuse
    // takes only signals whose handling is the default.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) ::signal(signal, SIG_DFL);
    if (fuse_set_signal_handlers(session.get()) != 0) {
        report::fail(diagnostics, "can't handle signals for the mount");
        return 1;
    }
    const std::string directory = platform::encodeName(request.directory);
    if (fuse_session_mount(session.get(), directory.c_str()) != 0) {
        report::fail(diagnostics,
                     "can't mount on " + platform::displayText(request.directory) + " (see above)");
        fuse_remove_signal_handlers(session.get());
        return 1;
    }
    int exitStatus = 0;
    if (fuse_daemonize(request.foreground ? 1 : 0) != 0) {
        report::fail(diagnostics, "can't go on in the background");
        exitStatus = 1;
    } else {
        fuse_loop_config* config = fuse_loop_cfg_create();
        const int ended = fuse_session_loop_mt(session.get(), config);
        fuse_loop_cfg_destroy(config);
        // A signal's number is how the loop says a signal ended it: that is
        // the clean end asked for, not a failure.
        if (ended < 0) {
            report::fail(diagnostics, "serving the mount failed: " +
                                          platform::describe(platform::SysError{-ended}));
            exitStatus = 1;
        }
    }
    fuse_session_unmount(session.get());
    fuse_remove_signal_handlers(session.get());
    return exitStatus;
}

int unmountFolder(std::u16string_view directory, report::Diagnostics& diagnostics) {
    // fusermount3 unmounts what a user mounted without being root. What it
    // says on failure comes back as vrk's lines, the folder's name inert.
    std::string path = platform::encodeName(directory);
    std::string program = "fusermount3", unmount = "-u", end = "--";
    char* argv[] = {program.data(), unmount.data(), end.data(), path.data(), nullptr};
    int errors[2];
    if (::pipe2(errors, O_CLOEXEC) != 0) {
        report::fail(diagnostics, "can't run fusermount3: " +
                                      platform::describe(platform::SysError{errno}));
        return 1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, errors[1], STDERR_FILENO);
    pid_t child = 0;
    const int spawned = ::posix_spawnp(&child, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(errors[1]);
    std::string said;
    char block[512];
    for (;;) {
        const ssize_t got = ::read(errors[0], block, sizeof block);
        if (got > 0) said.append(block, static_cast<std::size_t>(got));
        else if (got == 0 || errno != EINTR) break;
    }
    ::close(errors[0]);
    if (spawned != 0) {
        report::fail(diagnostics, "can't run fusermount3: " +
                                      platform::describe(platform::SysError{spawned}));
        return 1;
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return 0;
    // "fusermount3: failed to unmount DIR: Invalid argument", without the
    // program's own name.
    std::string_view reason(said);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r'))
        reason.remove_suffix(1);
    if (reason.starts_with("fusermount3: ")) reason.remove_prefix(13);
    report::fail(diagnostics, "can't unmount " + platform::displayText(directory) +
                                  (reason.empty() ? std::string()
                                                  : " (fusermount3: " +
                                                        platform::displayText(
                                                            platform::decodeName(reason)) +
                                                        ")"));
    return 1;
}

}  // namespace mount
