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

std::string packedArchive(const std::vector<EntrySpec>& entries) {
    std::vector<vrk::TableEntry> table;
    std::vector<std::uint64_t> lengths;
    for (const auto& entry : entries) {
        table.push_back(vrk::encodeTableEntry(0, 0, entry.dirHash, entry.nameHash));
        lengths.push_back(entry.data.size());
    }
    vrk::assignOffsets(table, lengths);
    std::vector<vrk::EntryFields> fields;
    std::string data;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        fields.push_back(vrk::decodeTableEntry(table[i]));
        data += entries[i].data;
    }
    return rawArchive(static_cast<std::uint32_t>(entries.size()), fields, data);
}

std::string rawArchive(std::uint32_t count, const std::vector<vrk::EntryFields>& table,
                       std::string_view data) {
    std::string bytes(vrk::kCountBytes, '\0');
    vrk::store32be(reinterpret_cast<std::uint8_t*>(bytes.data()), count);
    for (const auto& f : table) {
        const auto entry = vrk::encodeTableEntry(f.offset, f.size, f.dirHash, f.nameHash);
        bytes.append(reinterpret_cast<const char*>(entry.bytes.data()), entry.bytes.size());
    }
    bytes.append(data);
    return bytes;
}

std::string twoEntryArchive() {
    return packedArchive({{vrk::directoryHash(u""), vrk::fileNameHash(u"a.txt"), "abc"},
                          {vrk::directoryHash(u"/sub"), vrk::fileNameHash(u"B.BIN"), "\x01\x02"}});
}

Workspace::Workspace() {
    static std::atomic<unsigned> counter{0};
    std::random_device entropy;
    for (;;) {
        root_ = fs::temp_directory_path() /
                ("vrk-test-" + std::to_string(entropy()) + "-" + std::to_string(counter++));
        std::error_code error;
        if (fs::create_directory(root_, error)) break;
    }
}

Workspace::~Workspace() {
    std::error_code error;
    // Tests may take permissions away; give them back so that all can go.
    for (auto it = fs::recursive_directory_iterator(root_, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error))
        if (it->is_directory(error) && !it->is_symlink(error))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
    fs::remove_all(root_, error);
}

fs::path Workspace::path(std::string_view relative) const {
    return root_ / fs::path(std::u8string(relative.begin(), relative.end()));
}

void Workspace::write(std::string_view relative, std::string_view bytes) const {
    const fs::path target = path(relative);
    fs::create_directories(target.parent_path());
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string Workspace::read(std::string_view relative) const {
    std::ifstream in(path(relative), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool Workspace::exists(std::string_view relative) const {
    std::error_code error;
    return fs::symlink_status(path(relative), error).type() != fs::file_type::not_found;
}

std::vector<std::string> Workspace::files(std::string_view relative) const {
    std::vector<std::string> found;
    std::error_code error;
    const fs::path base = path(relative);
    for (auto it = fs::recursive_directory_iterator(base, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (it->is_directory(error) && !it->is_symlink(error)) continue;
        const auto name = it->path().lexically_relative(base).generic_u8string();
        found.emplace_back(name.begin(), name.end());
    }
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

platform::ProcessResult Workspace::runAs(const std::string& builtProgram, std::string_view command,
                                         const std::vector<std::string>& args) const {
    const fs::path installed = path(command);
    fs::create_directories(installed.parent_path());
    std::error_code error;
    if (!fs::exists(installed, error)) {
        const fs::path built(std::u8string(builtProgram.begin(), builtProgram.end()));
        fs::create_hard_link(built, installed, error);
        if (error) fs::copy_file(built, installed, error);
    }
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

std::string unpackerPath() { return builtProgramPath(VRK_UNPACKER_PATH); }
std::string packerPath() { return builtProgramPath(VRK_PACKER_PATH); }

std::vector<ArchiveEntry> entriesOf(std::string_view archive) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(archive.data());
    std::vector<ArchiveEntry> entries;
    if (archive.size() < vrk::kCountBytes) return entries;
    const std::uint32_t count = vrk::load32be(bytes);
    for (std::uint32_t i = 0; i < count && vrk::dataAreaStart(i + 1) <= archive.size(); ++i) {
        vrk::TableEntry stored;
        std::copy_n(bytes + vrk::dataAreaStart(i), vrk::kEntryBytes, stored.bytes.begin());
        const auto fields = vrk::decodeTableEntry(stored);
        entries.push_back({fields.dirHash, fields.nameHash,
                           std::string(archive.substr(fields.offset, fields.size))});
    }
    return entries;
}

}  // namespace e2e
