#include "vrk/packed_names.h"

#include <algorithm>
#include <vector>

#include "pack/tree_names.h"
#include "platform/platform.h"
#include "unpack/name_list.h"

namespace vrkcli {

namespace {

using platform::displayText;
using vrk::Ok;
using vrk::Result;

constexpr std::size_t kCopyBytes = 1 << 20;
constexpr char kEndMark = '\x1A';
// A line and its line end fill at most one piece a reader takes at a time.
constexpr std::size_t kLongestLine = platform::kLineBufferBytes - 2;

// Whether a reader gets exactly these bytes back from the line: no line
// end or end mark inside, no control byte at the end (readers trim those),
// short enough to be read in one piece.
bool lineHoldsExactly(std::string_view line) {
    return line.size() <= kLongestLine && line.find_first_of("\n\r\x1A") == std::string_view::npos &&
           (line.empty() || static_cast<unsigned char>(line.back()) >= 0x20);
}

// The names as lines of the list's code page, leaving out with a warning
// those it cannot carry.
std::string linesOf(const pack::TreeNames& names, std::u16string_view listPath,
                    report::Diagnostics& diagnostics) {
    std::string lines;
    for (const auto* group : {&names.directories, &names.files}) {
        for (const pack::TreeName& name : *group) {
            const std::size_t start = lines.size();
            const bool spelled = platform::narrowNameListText(name.text, lines);
            if (spelled && lineHoldsExactly(std::string_view(lines).substr(start))) {
                lines += '\n';
                continue;
            }
            lines.resize(start);
            report::note(diagnostics,
                         "warning: " + displayText(name.text) +
                             (spelled ? " cannot be written as a line of a name list"
                                      : " cannot be written in the name list's code page") +
                             "; left out of " + displayText(listPath));
        }
    }
    return lines;
}

Result<Ok, std::string> put(platform::File to, std::u16string_view shownAs, std::string_view bytes) {
    if (auto written = platform::writeAll(to, std::as_bytes(std::span(bytes))); !written)
        return displayText(shownAs) + ": write failed: " + platform::describe(written.error());
    return Ok{};
}

// The list at path copied into `to` with lines inserted where readers see
// them: after the last line before the end mark, or at the end.
Result<Ok, std::string> copyWithLines(platform::File to, std::u16string_view path,
                                      std::string_view lines) {
    const auto insert = [&](char last) {
        return put(to, path, last == '\n' ? std::string(lines) : '\n' + std::string(lines));
    };
    auto from = platform::openRegularForRead(path);
    if (!from) {
        if (platform::isNotFound(from.error())) return insert('\n');
        return displayText(path) + ": can't read: " + platform::describe(from.error());
    }
    std::vector<char> buffer(kCopyBytes);
    std::uint64_t offset = 0;
    char last = '\n';  // an empty list needs no line end first
    bool inserted = false;
    Result<Ok, std::string> copied = Ok{};
    for (;;) {
        auto got = platform::readAt(from.value(), offset, std::as_writable_bytes(std::span(buffer)));
        if (!got) {
            copied = displayText(path) + ": read failed: " + platform::describe(got.error());
            break;
        }
        if (got.value() == 0) break;
        std::string_view bytes(buffer.data(), got.value());
        offset += got.value();
        const std::size_t mark = inserted ? std::string_view::npos : bytes.find(kEndMark);
        if (mark != std::string_view::npos) {
            if (mark > 0) last = bytes[mark - 1];
            copied = put(to, path, bytes.substr(0, mark));
            if (copied) copied = insert(last);
            if (copied) copied = put(to, path, bytes.substr(mark));
            inserted = true;
        } else {
            if (!inserted) last = bytes.back();
            copied = put(to, path, bytes);
        }
        if (!copied) break;
    }
    platform::closeFile(from.value());
    if (copied && !inserted) copied = insert(last);
    return copied;
}

// Reads into listed which of the wanted hashes the list at listPath names;
// a missing list names none. The list is closed again on return: Windows
// replaces no file that is open.
Result<Ok, std::string> readListedHashes(unpack::NameTable& listed, std::u16string_view listPath,
                                         const unpack::WantedHashes& wanted) {
    const std::string shown = displayText(listPath);
    auto list = platform::openText(listPath);
    if (!list) {
        if (platform::isNotFound(list.error())) return Ok{};
        return shown + ": can't read the name list: " + platform::describe(list.error());
    }
    unpack::readNameList(listed, list.value(), wanted);
    if (const platform::SysError error = platform::textReadError(list.value()); error.code != 0)
        return shown + ": reading the name list failed: " + platform::describe(error);
    return Ok{};
}

}  // namespace

Result<Ok, std::string> insertNameListLines(std::u16string_view path, std::string_view lines) {
    // Written as every named output is: a link keeps leading where it led.
    auto created = platform::createNamedOutput(path);
    if (!created) return report::temporaryFailureText(path, created.error());
    platform::NamedOutput& output = created.value();
    // A list written in place (/dev/null, a FIFO) has nothing to keep.
    auto copied = output.temporary.path.empty() ? put(output.file, path, lines)
                                                : copyWithLines(output.file, path, lines);
    if (!copied) {
        platform::discardNamedOutput(output);
        return copied;
    }
    auto committed = platform::commitNamedOutput(output);
    if (!committed) return report::temporaryFailureText(path, committed.error());
    return Ok{};
}

Result<Ok, std::string> addTreeNames(const pack::SourceTree& tree, std::u16string_view root,
                                     std::u16string_view listPath, report::Diagnostics& diagnostics,
                                     std::size_t* linesAdded) {
    std::vector<vrk::NameHash> hashes;
    hashes.reserve(2 * tree.table.size());
    for (const vrk::TableEntry& entry : tree.table) {
        const vrk::EntryFields fields = vrk::decodeTableEntry(entry);
        hashes.push_back(fields.dirHash);
        hashes.push_back(fields.nameHash);
    }
    // Read as the unpacker reads it, so that a hash counts as named exactly
    // when extracting would find its name. A list written in place (a FIFO,
    // /dev/null) is not read: a FIFO would wait for a writer.
    const unpack::WantedHashes wanted = unpack::wantedHashes(std::move(hashes));
    unpack::NameTable listed;
    const auto target = platform::pathTarget(listPath);
    if (!(target && target.value().writtenInPlace))
        if (auto read = readListedHashes(listed, listPath, wanted); !read) return read;
    const auto isListed = [&](vrk::NameHash hash) {
        const auto found = std::lower_bound(wanted.sorted.begin(), wanted.sorted.end(), hash);
        const auto position = static_cast<std::size_t>(found - wanted.sorted.begin());
        return position < listed.named.size() && wanted.sorted[position] == hash &&
               listed.named[position];
    };
    const std::string lines = linesOf(pack::newTreeNames(tree, root, isListed), listPath, diagnostics);
    if (lines.empty()) return Ok{};
    if (auto inserted = insertNameListLines(listPath, lines); !inserted) return inserted;
    if (linesAdded) *linesAdded = static_cast<std::size_t>(std::count(lines.begin(), lines.end(), '\n'));
    return Ok{};
}

bool mayWriteNameList(std::u16string_view listPath, report::Diagnostics& diagnostics) {
    if (listPath.empty() || !platform::isDirectory(listPath)) return true;
    report::fail(diagnostics, displayText(listPath) +
                                  ": is a directory, not a name list; nothing written");
    return false;
}

}  // namespace vrkcli
