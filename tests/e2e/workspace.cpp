/*
 * Gives a test its own directory under the system's temporary one, fills and reads it, runs
 * programs in it and deletes it along with the object. The constructor settles root_, and path()
 * resolves against it the relative names that the other members take. run() and install() first
 * turn a name into a program file name; run() then goes through runAs(), and both end in
 * installAt(), which puts the program in place if nothing is there yet. The free functions at the
 * end convert paths, hashes and program output into the forms tests compare.
 */
#include "tests/e2e/workspace.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <random>

namespace e2e {

namespace {

// A path as the UTF-8 text runProcess takes.
std::string utf8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace

Workspace::Workspace() {
    // Shared by the workspaces of this process, so their names differ even if random_device
    // repeats a value; the random part keeps processes apart.
    static std::atomic<unsigned> counter{0};
    std::random_device entropy;
    for (;;) {
        root_ = fs::temp_directory_path() /
                ("vrk-test-" + std::to_string(entropy()) + "-" + std::to_string(counter++));
        std::error_code error;
        // True only if this call made the directory. A name already taken gives false, and the
        // loop draws another, so two workspaces never share a root.
        if (fs::create_directory(root_, error)) break;
    }
}

// The walk reaches a directory before its contents, so the permissions are back by the time
// increment() descends into it. Links are passed over because permissions() follows them and would
// change the target. Errors go to error, since a destructor must not throw.
Workspace::~Workspace() {
    std::error_code error;
    // Tests may take permissions away; give them back so that all can go.
    for (auto it = fs::recursive_directory_iterator(root_, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error))
        if (it->is_directory(error) && !it->is_symlink(error))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
    // Removes links themselves without following them, so the many paths of a linkLevels() tree
    // cost nothing here and targets outside stay.
    fs::remove_all(root_, error);
}

// Goes through char8_t because Windows would read plain char in its own code page, not as UTF-8.
// relative must not be absolute: the / operator would then drop root_.
fs::path Workspace::path(std::string_view relative) const {
    return root_ / fs::path(std::u8string(relative.begin(), relative.end()));
}

void Workspace::write(std::string_view relative, std::string_view bytes) const {
    const fs::path target = path(relative);
    fs::create_directories(target.parent_path());
    // Binary mode keeps Windows from turning "\n" into "\r\n", which would shift every offset in
    // an archive.
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string Workspace::read(std::string_view relative) const {
    // A file that can't be opened reads as an empty string; exists() tells the two apart.
    std::ifstream in(path(relative), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool Workspace::exists(std::string_view relative) const {
    std::error_code error;
    // Looks at the link, not its target, so a dangling link counts as existing.
    return fs::symlink_status(path(relative), error).type() != fs::file_type::not_found;
}

// With depth 3 and 2 links, root, levels/1 and levels/2 hold a and b each: 6 links on disk, but 2
// x 2 x 2 = 8 paths from root to levels/3.
void Workspace::linkLevels(std::string_view root, int depth, int links) const {
    fs::create_directories(path("levels/" + std::to_string(depth)));
    for (int level = 0; level < depth; ++level) {
        // The numbered levels lie side by side, and a relative link is resolved from the directory
        // that holds it, so "../3" inside levels/2 is levels/3.
        const std::string here = level == 0 ? std::string(root) : "levels/" + std::to_string(level);
        fs::create_directories(path(here));
        // From the root, "levels" is reached through its own relative path.
        const fs::path below =
            level == 0 ? fs::relative(path("levels/1"), path(here)) : fs::path("../" + std::to_string(level + 1));
        for (int link = 0; link < links; ++link)
            fs::create_directory_symlink(below, path(here + "/" + static_cast<char>('a' + link)));
    }
}

std::vector<std::string> Workspace::files(std::string_view relative) const {
    std::vector<std::string> found;
    std::error_code error;
    const fs::path base = path(relative);
    // The iterator does not enter linked directories, so a link is listed as one name and a linked
    // tree is not multiplied. A missing base sets error at once and gives an empty list.
    for (auto it = fs::recursive_directory_iterator(base, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        // Real directories are left out, so an empty one leaves no trace in the result.
        if (it->is_directory(error) && !it->is_symlink(error)) continue;
        const auto name = it->path().lexically_relative(base).generic_u8string();
        found.emplace_back(name.begin(), name.end());
    }
    // Directory order is unspecified; sorting lets tests compare with a fixed list.
    std::sort(found.begin(), found.end());
    return found;
}

platform::ProcessResult Workspace::run(const std::string& builtProgram, std::string_view relative,
                                       const std::vector<std::string>& args) const {
    std::string command = programFile(relative);
#ifdef _WIN32
    std::replace(command.begin(), command.end(), '/', '\\');  // the only separator there
#endif
    return runAs(builtProgram, command, args);
}

namespace {

// A file already at installed is kept, so a second run under the same name starts the program
// placed first, even if builtProgram differs.
fs::path installAt(const fs::path& installed, const std::string& builtProgram) {
    fs::create_directories(installed.parent_path());
    std::error_code error;
    if (!fs::exists(installed, error)) {
        const fs::path built(std::u8string(builtProgram.begin(), builtProgram.end()));
        // A hard link saves the copying but can't cross file systems, hence the copy as fallback.
        // A linked program shares its data with the built one: writing into it in place would
        // change both.
        fs::create_hard_link(built, installed, error);
        if (error) fs::copy_file(built, installed, error);
    }
    return installed;
}

}  // namespace

void Workspace::install(const std::string& builtProgram, std::string_view relative) const {
    installAt(path(programFile(relative)), builtProgram);
}

platform::ProcessResult Workspace::runAs(const std::string& builtProgram, std::string_view command,
                                         const std::vector<std::string>& args) const {
    // The program is started by its full path, while argv[0] below stays the command as the test
    // spelled it.
    const fs::path installed = installAt(path(command), builtProgram);
    std::vector<std::string> argv{std::string(command)};
    argv.insert(argv.end(), args.begin(), args.end());
    return platform::runProcess(utf8(installed), argv, utf8(root_));
}

std::string programFile(std::string_view relative) {
#ifdef _WIN32
    return std::string(relative) + ".exe";
#else
    return std::string(relative);
#endif
}

std::string builtProgramPath(std::string path) {
#ifdef _WIN32
    // Cross-built on a POSIX machine and run under Wine, the build's paths
    // are POSIX ones; Wine shows the POSIX root as drive Z:.
    if (path.starts_with('/')) {
        std::replace(path.begin(), path.end(), '/', '\\');
        path.insert(0, "Z:");
    }
#endif
    return path;
}

std::string hex(vrk::NameHash hash) {
    const std::u16string wide = vrk::formatHexName(hash);
    // Narrows unit by unit, which keeps ASCII such as hex digits intact.
    return std::string(wide.begin(), wide.end());
}

// "a\n\nb\n" gives "a", "" and "b": empty lines count, but the final line end starts no further
// line. Without that line end, end is npos, and substr() takes whatever is left.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

std::u16string widePath(const fs::path& path) {
    const std::u8string utf8 = path.generic_u8string();
    // Each UTF-8 byte becomes one UTF-16 unit, which is right for ASCII only; the workspace's own
    // path must be ASCII too.
    return std::u16string(utf8.begin(), utf8.end());
}

std::string unpackerPath() { return builtProgramPath(VRK_UNPACKER_PATH); }
std::string packerPath() { return builtProgramPath(VRK_PACKER_PATH); }
std::string vrkPath() { return builtProgramPath(VRK_TOOL_PATH); }

}  // namespace e2e
