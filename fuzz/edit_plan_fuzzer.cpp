// Fuzz target: planning an update or a removal of an archive, in memory,
// with the calls vrk update and vrk rm make (edit::planUpdate with the
// comparison done on the input's bytes, edit::planRemoval), then laying the
// result out as the writer does (pack::layOutArchive) and reading back what
// each entry of the new archive would hold (pack::entryData).
//
// The input: a flags byte (bit 0: a removal, else an update), a byte
// giving the size of the model that follows, the model, and the archive,
// whose count, table and data are taken as they are: kept ranges that
// overlap, pairs given twice, entries past the end, sizes of zero.
// For an update the model is the tree: records of three bytes (selector,
// size, fill): a selector below 0xC0 takes the pair of the entry it
// points at, another a pair of its own; a size of 0xFF copies that
// entry's bytes (a file that holds them exactly), another gives size%64
// bytes counting up from fill; a fill of 0xEE is a file that cannot be
// read. A pair already in the tree is skipped, as the walk gives each pair
// to one file. For a removal the model is a bitmap of the entries removed.
//
// Checked against a plain reading of what the edit is: every entry keeps
// its place and bytes unless a file of its pair replaces it (or the
// removal takes it), a file holding an entry's bytes leaves it unchanged,
// files of no entry's pair are added after the last in tree order, and
// the plan is refused, with one line, exactly when an entry whose bytes
// are kept lies past the end, or when a file compared cannot be read. In
// the laid out archive every entry's offset follows the one before it,
// from the end of the table, its size is its data's, and the bytes it
// keeps come from within the input archive and are exactly the entry's.
// The comparison is asked only about entries within the archive.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "edit/archive_edit.h"
#include "format/vrk_format.h"
#include "fuzz/fuzz_check.h"
#include "pack/archive_layout.h"

namespace {

using fuzz::require;
using Bytes = std::span<const std::uint8_t>;

struct ModelFile {
    vrk::NameHash dirHash = 0, nameHash = 0;
    std::vector<std::uint8_t> data;
    bool unreadable = false;
};

// An entry of the archive the edit should give.
struct Expected {
    vrk::NameHash dirHash = 0, nameHash = 0;
    std::vector<std::uint8_t> data;
    bool fromFile = false;
};

struct Outcome {
    std::vector<Expected> entries;
    std::size_t replaced = 0, added = 0;
    std::uint64_t unchanged = 0, removed = 0;
    std::string refusal;  // the line the plan fails with, or a mark of which kind
    bool refused = false;
};

std::uint64_t pairOf(vrk::NameHash dirHash, vrk::NameHash nameHash) {
    return std::uint64_t{dirHash} << 32 | nameHash;
}

bool fits(const vrk::EntryFields& entry, Bytes archive) {
    return entry.size == 0 || std::uint64_t{entry.offset} + entry.size <= archive.size();
}

std::vector<std::uint8_t> bytesOf(const vrk::EntryFields& entry, Bytes archive) {
    if (entry.size == 0) return {};
    const auto from = archive.begin() + entry.offset;
    return {from, from + entry.size};
}

// A file's path names its place in the model: the plan copies it as it is.
std::u16string pathOfFile(std::size_t index) { return u"tree/" + std::u16string(1, char16_t(0x100 + index)); }

std::size_t fileOfPath(std::u16string_view path, std::size_t files) {
    require(path.size() == 6 && path.starts_with(u"tree/"), "a planned file is one of the tree's", path);
    const std::size_t index = path[5] - 0x100u;
    require(index < files, "a planned file is one of the tree's", path);
    return index;
}

std::vector<ModelFile> treeModel(Bytes model, const std::vector<vrk::EntryFields>& entries,
                                 Bytes archive) {
    std::vector<ModelFile> files;
    for (std::size_t at = 0; at + 3 <= model.size(); at += 3) {
        const std::uint8_t selector = model[at], size = model[at + 1], fill = model[at + 2];
        ModelFile file;
        const vrk::EntryFields* entry = nullptr;
        if (selector < 0xC0 && !entries.empty()) {
            entry = &entries[selector % entries.size()];
            file.dirHash = entry->dirHash;
            file.nameHash = entry->nameHash;
        } else {
            file.dirHash = 0x9E3779B9u * (selector + 1u);
            file.nameHash = 0x85EBCA6Bu * (size + 1u);
        }
        if (size == 0xFF && entry && fits(*entry, archive)) {
            file.data = bytesOf(*entry, archive);
        } else {
            for (std::size_t i = 0; i < size % 64u; ++i)
                file.data.push_back(static_cast<std::uint8_t>(fill + i));
        }
        file.unreadable = fill == 0xEE;
        const bool taken = std::any_of(files.begin(), files.end(), [&](const ModelFile& other) {
            return pairOf(other.dirHash, other.nameHash) == pairOf(file.dirHash, file.nameHash);
        });
        if (!taken) files.push_back(std::move(file));
    }
    return files;
}

std::string unreadableText(std::size_t file) {
    return "file " + std::to_string(file) + " can't be read";
}

Outcome expectedUpdate(const std::vector<vrk::EntryFields>& entries,
                       const std::vector<ModelFile>& files, Bytes archive) {
    Outcome outcome;
    std::vector<bool> used(files.size());
    for (std::size_t index = 0; index < entries.size(); ++index) {
        const vrk::EntryFields& entry = entries[index];
        std::size_t file = 0;
        while (file < files.size() && pairOf(files[file].dirHash, files[file].nameHash) !=
                                          pairOf(entry.dirHash, entry.nameHash))
            ++file;
        const bool replacing = file < files.size();
        if (replacing) used[file] = true;
        if (!replacing && !fits(entry, archive)) {
            outcome.refused = true;
            outcome.refusal = "entry " + std::to_string(index) + " ";
            return outcome;
        }
        bool keep = !replacing;
        if (replacing && fits(entry, archive) && files[file].data.size() == entry.size) {
            if (files[file].unreadable) {
                outcome.refused = true;
                outcome.refusal = unreadableText(file);
                return outcome;
            }
            keep = files[file].data == bytesOf(entry, archive);
            if (keep) ++outcome.unchanged;
        }
        if (keep) {
            outcome.entries.push_back({entry.dirHash, entry.nameHash, bytesOf(entry, archive), false});
        } else {
            outcome.entries.push_back({entry.dirHash, entry.nameHash, files[file].data, true});
            ++outcome.replaced;
        }
    }
    for (std::size_t file = 0; file < files.size(); ++file) {
        if (used[file]) continue;
        outcome.entries.push_back({files[file].dirHash, files[file].nameHash, files[file].data, true});
        ++outcome.added;
    }
    return outcome;
}

Outcome expectedRemoval(const std::vector<vrk::EntryFields>& entries,
                        const std::vector<bool>& removed, Bytes archive) {
    Outcome outcome;
    for (std::size_t index = 0; index < entries.size(); ++index) {
        const vrk::EntryFields& entry = entries[index];
        if (removed[index]) {
            ++outcome.removed;
            continue;
        }
        if (!fits(entry, archive)) {
            outcome.refused = true;
            outcome.refusal = "entry " + std::to_string(index) + " ";
            return outcome;
        }
        outcome.entries.push_back({entry.dirHash, entry.nameHash, bytesOf(entry, archive), false});
    }
    return outcome;
}

void checkRefusal(const vrk::Result<edit::ArchiveEdit, std::string>& planned,
                  const Outcome& expected) {
    require(!planned == expected.refused, "the plan is refused exactly when it must be");
    if (planned) return;
    const std::string& line = planned.error();
    require(!line.empty() && line.find('\n') == std::string::npos, "a refusal is one line");
    require(line.find(expected.refusal) != std::string::npos,
            "a refusal names the entry past the end, or is the comparison's own line");
}

// The archive the plan gives, laid out, against the expected entries.
void checkPlanned(edit::ArchiveEdit& edit, const Outcome& expected,
                  const std::vector<ModelFile>& files, Bytes archive) {
    require(edit.replaced.size() == expected.replaced && edit.added.size() == expected.added &&
                edit.unchanged == expected.unchanged && edit.removed == expected.removed,
            "the plan counts what it replaces, adds, leaves and removes");
    require(edit::changesArchive(edit) ==
                (expected.replaced + expected.added + expected.removed > 0),
            "an edit changes the archive exactly when it replaces, adds or removes");

    pack::SourceTree& tree = edit.tree;
    require(tree.table.size() == expected.entries.size(), "the plan has every entry it should");
    report::Diagnostics diagnostics{"edit_plan_fuzzer"};
    require(pack::layOutArchive(tree, diagnostics), "an archive made of the input's bytes fits");

    std::uint64_t offset = vrk::dataAreaStart(tree.table.size());
    std::vector<std::size_t> fromFiles;
    std::size_t entry = 0;
    for (pack::EntryCursor at; at.entry < tree.table.size(); pack::advance(tree, at), ++entry) {
        const Expected& want = expected.entries[entry];
        const vrk::EntryFields fields = vrk::decodeTableEntry(tree.table[at.entry]);
        require(fields.dirHash == want.dirHash && fields.nameHash == want.nameHash,
                "an entry keeps its pair and its place");
        require(fields.offset == offset, "offsets follow one another from the end of the table");
        require(fields.size == want.data.size(), "an entry's size is its data's");
        offset += fields.size;

        const pack::EntryData data = pack::entryData(tree, at);
        require(data.size == fields.size, "the data copied are as long as the entry says");
        require((data.file != nullptr) == want.fromFile,
                "an entry's data come from a file exactly when a file replaces or adds it");
        if (data.file) {
            const std::size_t file = fileOfPath(data.file->path, files.size());
            require(files[file].data == want.data && data.file->size == want.data.size(),
                    "a replaced or added entry holds its file's bytes");
            fromFiles.push_back(at.file);
            continue;
        }
        require(data.size == 0 || data.keptOffset + data.size <= archive.size(),
                "kept data are read from within the archive");
        const auto from = archive.begin() + static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(
                                                data.keptOffset, archive.size()));
        require(std::equal(want.data.begin(), want.data.end(), from),
                "a kept entry's bytes are the ones it had");
    }
    // replaced and added name the files in table order.
    std::vector<std::size_t> named = edit.replaced;
    named.insert(named.end(), edit.added.begin(), edit.added.end());
    require(named == fromFiles, "replaced and added are the files, in table order");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Bytes input(data, size);
    if (input.size() < 2) return 0;
    const bool removal = (input[0] & 1) != 0;
    const std::size_t modelBytes = std::min<std::size_t>(input[1], input.size() - 2);
    const Bytes model = input.subspan(2, modelBytes);
    const Bytes archive = input.subspan(2 + modelBytes);

    // As openArchive and readEntries: a count the file can hold, its table.
    const auto count = vrk::readEntryCount(archive.first(std::min(archive.size(), vrk::kCountBytes)),
                                           archive.size());
    if (!count) return 0;
    std::vector<vrk::EntryFields> entries;
    for (std::size_t i = 0; i < count.value(); ++i) {
        vrk::TableEntry stored;
        std::copy_n(archive.data() + vrk::dataAreaStart(i), vrk::kEntryBytes, stored.bytes.begin());
        entries.push_back(vrk::decodeTableEntry(stored));
    }
    const unpack::ArchiveInput opened{u"game.vrk", {}, archive.size(), count.value()};

    std::vector<ModelFile> files;
    Outcome expected;
    vrk::Result<edit::ArchiveEdit, std::string> planned = std::string();
    if (removal) {
        std::vector<bool> removed(entries.size());
        for (std::size_t i = 0; i < removed.size() && i / 8 < model.size(); ++i)
            removed[i] = (model[i / 8] >> (i % 8) & 1) != 0;
        expected = expectedRemoval(entries, removed, archive);
        planned = edit::planRemoval(opened, entries, removed);
    } else {
        files = treeModel(model, entries, archive);
        pack::SourceTree tree;
        for (std::size_t i = 0; i < files.size(); ++i) {
            tree.table.push_back(vrk::encodeTableEntry(0, 0, files[i].dirHash, files[i].nameHash));
            tree.files.push_back({pathOfFile(i), files[i].data.size()});
            tree.dataBytes += files[i].data.size();
        }
        expected = expectedUpdate(entries, files, archive);
        planned = edit::planUpdate(
            opened, entries, tree,
            [&](const vrk::EntryFields& entry,
                const pack::SourceFile& file) -> vrk::Result<bool, std::string> {
                require(fits(entry, archive), "only an entry within the archive is compared");
                require(file.size == entry.size, "only a file of the entry's size is compared");
                const std::size_t index = fileOfPath(file.path, files.size());
                if (files[index].unreadable) return unreadableText(index);
                return files[index].data == bytesOf(entry, archive);
            });
    }
    checkRefusal(planned, expected);
    if (planned) checkPlanned(planned.value(), expected, files, archive);
    return 0;
}
