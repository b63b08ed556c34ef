/*
 * Walks the two sides' sorted entries in step twice: first to count the chosen pairs, which bounds
 * the room for differences, then to compare the bytes of the pairs both hold. A reader hides
 * whether an entry's bytes come from a shared archive file or from a file of its own. A failed
 * open or read ends the second walk and is returned in place of a comparison. Differences hold
 * indexes into the sides' entries, so pathOf and sortByPath need the same sides, unchanged and in
 * the same order.
 */
#include "compare/compare_sides.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_map>

#include "unpack/entry_target.h"

namespace compare {

namespace {

constexpr std::size_t kPieceBytes = 1 << 20;

// An entry's bytes, read a piece at a time from the archive or its file.
struct EntryReader {
    const Side& side;
    const SideEntry& entry;
    platform::File file;  // the entry's own file, for a tree
    std::uint64_t done = 0;
};

const std::u16string& fileOf(const EntryReader& reader) {
    return reader.side.tree ? reader.side.files[reader.entry.order] : reader.side.shownAs;
}

Result<vrk::Ok, std::string> open(EntryReader& reader) {
    if (!reader.side.tree) {
        // The archive's handle is borrowed from the side and serves all its entries, so close must
        // leave it open.
        reader.file = reader.side.archive;
        return vrk::Ok{};
    }
    auto opened = platform::openRegularForRead(fileOf(reader));
    if (!opened)
        return platform::displayText(fileOf(reader)) +
               ": can't read: " + platform::describe(opened.error());
    reader.file = opened.value();
    return vrk::Ok{};
}

void close(EntryReader& reader) {
    if (reader.side.tree && reader.file.isOpen()) platform::closeFile(reader.file);
}

// The next piece; all of it, or the entry has changed since it was measured.
Result<vrk::Ok, std::string> readPiece(EntryReader& reader, std::span<std::byte> piece) {
    // An archive entry starts at its offset in the shared file, a tree's at 0 of its own. With
    // offset 4096 and 1048576 bytes done, the next piece is read from 5 * 4096 short of nowhere
    // else than 1052672.
    const std::uint64_t start = reader.side.tree ? 0 : reader.entry.offset;
    auto got = platform::readAt(reader.file, start + reader.done, piece);
    if (!got)
        return platform::displayText(fileOf(reader)) +
               ": read failed: " + platform::describe(got.error());
    if (got.value() != piece.size())
        return platform::displayText(fileOf(reader)) + ": ended early while reading " +
               platform::displayText(pathOf(reader.side, reader.entry));
    reader.done += piece.size();
    return vrk::Ok{};
}

// Compares sizes before opening anything, so entries of different sizes cost no reading. Two
// entries of size 0 are still opened, and a tree file that cannot be opened is an error even then.
// The two buffers are the caller's, kept from one pair to the next, and must have equal sizes on
// entry.
Result<bool, std::string> sameBytes(const Side& firstSide, const SideEntry& first,
                                    const Side& secondSide, const SideEntry& second,
                                    std::vector<std::byte>& firstPiece,
                                    std::vector<std::byte>& secondPiece) {
    if (first.size != second.size) return false;
    // Grown to the largest piece yet, not made whole up front: comparing
    // small entries needs no megabytes.
    const auto largest = static_cast<std::size_t>(std::min<std::uint64_t>(kPieceBytes, first.size));
    if (firstPiece.size() < largest) {
        firstPiece.resize(largest);
        secondPiece.resize(largest);
    }
    EntryReader a{firstSide, first, {}}, b{secondSide, second, {}};
    if (auto opened = open(a); !opened) return opened.error();
    if (auto opened = open(b); !opened) {
        close(a);
        return opened.error();
    }
    Result<bool, std::string> same = true;
    // An entry of 2.5 MiB is read as pieces of 1, 1 and 0.5 MiB. The loop is left by break, not
    // return, so that both readers are closed whatever the outcome.
    while (a.done < first.size) {
        const auto length = static_cast<std::size_t>(std::min<std::uint64_t>(kPieceBytes, first.size - a.done));
        const auto pieceA = std::span(firstPiece).first(length);
        const auto pieceB = std::span(secondPiece).first(length);
        if (auto read = readPiece(a, pieceA); !read) {
            same = read.error();
            break;
        }
        if (auto read = readPiece(b, pieceB); !read) {
            same = read.error();
            break;
        }
        if (std::memcmp(pieceA.data(), pieceB.data(), length) != 0) {
            same = false;
            break;
        }
    }
    close(a);
    close(b);
    return same;
}

// Walks the pairs of both sides in order, calling onlyFirst(a),
// onlySecond(b) and both(a, b) for the pairs that are chosen, until one
// returns false.
template <class OnlyFirst, class OnlySecond, class Both>
bool forEachChosenPair(const Side& first, const Side& second, OnlyFirst onlyFirst,
                       OnlySecond onlySecond, Both both) {
    const std::vector<SideEntry>& as = first.entries;
    const std::vector<SideEntry>& bs = second.entries;
    std::size_t i = 0, j = 0;
    while (i < as.size() || j < bs.size()) {
        bool going = true;
        // A merge that relies on both lists being sorted by pair with no pair twice. Pairs 3, 5
        // against 5, 9 give onlyFirst(0), both(1, 0), onlySecond(1). The end of a list is tested
        // before its element is read.
        if (j == bs.size() || (i < as.size() && as[i].pair < bs[j].pair)) {
            if (as[i].chosen) going = onlyFirst(static_cast<std::uint32_t>(i));
            ++i;
        } else if (i == as.size() || bs[j].pair < as[i].pair) {
            if (bs[j].chosen) going = onlySecond(static_cast<std::uint32_t>(j));
            ++j;
        } else {
            if (as[i].chosen || bs[j].chosen)
                going = both(static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(j));
            ++i;
            ++j;
        }
        if (!going) return false;
    }
    return true;
}

// The path of a difference in pieces, without building it: an archive's
// directory text, "/" and file name (less one leading "/", as listed paths
// are composed), or a tree's path whole. Hex names are spelled into the
// object itself, so it is never copied.
struct PathPieces {
    std::array<std::u16string_view, 3> pieces;
    std::array<char16_t, 8> hexDirectory{}, hexFile{};

    PathPieces() = default;
    PathPieces(const PathPieces&) = delete;
    PathPieces& operator=(const PathPieces&) = delete;
};

// The highest four bits come first and leading zeros are kept: 0x2A becomes 0000002a. The view
// returned points into digits, which must outlive it.
std::u16string_view spellHex(vrk::NameHash hash, std::array<char16_t, 8>& digits) {
    constexpr char16_t kDigits[] = u"0123456789abcdef";
    for (std::size_t i = 0; i < digits.size(); ++i)
        digits[i] = kDigits[(hash >> (28 - 4 * i)) & 0xF];
    return {digits.data(), digits.size()};
}

struct SideTexts {
    std::vector<std::u16string> directories, files;
};

// For an archive side findTexts must have run first, since an index still at kNoText is spelled as
// hex even when a name is known. The pieces are views into the side, the texts or path itself, so
// all three must stay in place while they are used.
void fillPieces(PathPieces& path, const Side& side, const SideTexts& texts,
                const Difference& difference) {
    const SideEntry& entry = side.entries[difference.entry];
    if (side.tree) {
        const std::u16string_view file = side.files[entry.order];
        path.pieces = {file.substr(side.rootLength + 1), {}, {}};
        return;
    }
    std::u16string_view directory =
        difference.directoryText == kNoText
            ? spellHex(directoryHashOf(entry.pair), path.hexDirectory)
            : std::u16string_view(texts.directories[difference.directoryText]);
    const std::u16string_view file =
        difference.fileText == kNoText ? spellHex(fileNameHashOf(entry.pair), path.hexFile)
                                       : std::u16string_view(texts.files[difference.fileText]);
    std::u16string_view separator = u"/";
    // An empty directory gets no separator, so the path is the file name alone; directory "/a"
    // with file "b" gives "a", "/", "b".
    if (directory.empty()) separator = {};
    else if (directory.front() == u'/') directory.remove_prefix(1);
    path.pieces = {directory, separator, file};
}

// The order of the two texts the pieces spell.
int comparePieces(const PathPieces& a, const PathPieces& b) {
    // The pieces of the two paths need not line up, so each round compares only the length both
    // have left. "a", "/", "b" against the single piece "a/c" compares "a" with "a", "/" with "/",
    // then "b" with "c", and the first path sorts earlier.
    std::size_t ai = 0, bi = 0;            // which piece
    std::u16string_view aRest, bRest;      // what is left of it
    aRest = a.pieces[0];
    bRest = b.pieces[0];
    for (;;) {
        while (aRest.empty() && ai + 1 < a.pieces.size()) aRest = a.pieces[++ai];
        while (bRest.empty() && bi + 1 < b.pieces.size()) bRest = b.pieces[++bi];
        // A side is empty here only when its last piece is used up, so a path that is a prefix of
        // the other sorts first.
        if (aRest.empty() || bRest.empty()) return aRest.empty() ? (bRest.empty() ? 0 : -1) : 1;
        const std::size_t length = std::min(aRest.size(), bRest.size());
        if (const int order = aRest.substr(0, length).compare(bRest.substr(0, length)); order != 0)
            return order;
        aRest.remove_prefix(length);
        bRest.remove_prefix(length);
    }
}

// The place of the listed text of hash among texts, entered when first
// needed; kNoText for a hash that no name list names.
template <class Resolve>
std::uint32_t textIndex(const unpack::NameTable& names, vrk::NameHash hash,
                        std::unordered_map<vrk::NameHash, std::uint32_t>& found,
                        std::vector<std::u16string>& texts, Resolve resolve) {
    // found and texts must belong together, as the map holds places in that vector. Hashes without
    // a listed name are not entered, so they are looked up again each time.
    if (const auto known = found.find(hash); known != found.end()) return known->second;
    if (!unpack::findName(names, hash)) return kNoText;
    const auto index = static_cast<std::uint32_t>(texts.size());
    texts.push_back(resolve(names, hash, false).text);
    found.emplace(hash, index);
    return index;
}

void findTexts(std::vector<Difference>& differences, bool second, const Side& side,
               SideTexts& texts) {
    if (side.tree) return;
    // Directories and file names have a map each, because one hash value can occur as both and
    // stand for different texts.
    std::unordered_map<vrk::NameHash, std::uint32_t> directories, files;
    for (Difference& difference : differences) {
        // A difference's text indexes count within its own side's texts, so each call fills in
        // only the differences shown by that side.
        if (difference.inSecond != second) continue;
        const std::uint64_t pair = side.entries[difference.entry].pair;
        difference.directoryText = textIndex(*side.names, directoryHashOf(pair), directories,
                                             texts.directories, unpack::resolveDirectoryName);
        difference.fileText = textIndex(*side.names, fileNameHashOf(pair), files, texts.files,
                                        unpack::resolveFileName);
    }
}

}  // namespace

Result<Comparison, std::string> compareSides(const Side& first, const Side& second,
                                             const CompareOptions& options) {
    Comparison comparison;
    // This walk reads no bytes; it only counts, so that the reserve below can be made before the
    // second walk adds differences.
    forEachChosenPair(
        first, second,
        [&](std::uint32_t) {
            ++comparison.onlyFirst;
            return true;
        },
        [&](std::uint32_t) {
            ++comparison.onlySecond;
            return true;
        },
        [&](std::uint32_t, std::uint32_t) {
            ++comparison.inBoth;
            return true;
        });
    // Room for every difference there can be, once: grown by doubling, the
    // array would for a moment need three times what it holds.
    if (options.keepDifferences)
        comparison.differences.reserve((options.leaveOutOnlyFirst ? 0 : comparison.onlyFirst) +
                                       (options.leaveOutOnlySecond ? 0 : comparison.onlySecond) +
                                       comparison.inBoth);

    using Kind = Difference::Kind;
    const auto add = [&](Kind kind, bool inSecond, std::uint32_t entry) {
        ++comparison.differing;
        if (options.keepDifferences) comparison.differences.push_back({kind, inSecond, entry});
    };
    std::vector<std::byte> firstPiece, secondPiece;  // see sameBytes
    std::string trouble;
    // The walk's own result is not needed: only a failed comparison stops it early, and that
    // leaves its message in trouble.
    forEachChosenPair(
        first, second,
        [&](std::uint32_t i) {
            if (!options.leaveOutOnlyFirst) add(Kind::Removed, false, i);
            return true;
        },
        [&](std::uint32_t j) {
            if (!options.leaveOutOnlySecond) add(Kind::Added, true, j);
            return true;
        },
        [&](std::uint32_t i, std::uint32_t j) {
            const SideEntry& a = first.entries[i];
            const SideEntry& b = second.entries[j];
            auto same = sameBytes(first, a, second, b, firstPiece, secondPiece);
            if (!same) {
                trouble = same.error();
                return false;
            }
            if (!same.value()) {
                // The path that names more of it shows it, the first side's on a tie.
                const bool inSecond = namedParts(second, b) > namedParts(first, a);
                // The index must come from the side that inSecond names, since one pair can stand
                // at different places in the two lists.
                add(Kind::Modified, inSecond, inSecond ? j : i);
            }
            return true;
        });
    if (!trouble.empty()) return trouble;
    return comparison;
}

std::u16string pathOf(const Side& first, const Side& second, const Difference& difference) {
    const Side& side = difference.inSecond ? second : first;
    return pathOf(side, side.entries[difference.entry]);
}

// Looks up the texts of each side first, then sorts with views into them, so neither set may
// change during the sort. Equal paths are ordered as the kinds are declared: added, removed,
// modified.
void sortByPath(std::vector<Difference>& differences, const Side& first, const Side& second) {
    SideTexts firstTexts, secondTexts;
    findTexts(differences, false, first, firstTexts);
    findTexts(differences, true, second, secondTexts);
    std::sort(differences.begin(), differences.end(), [&](const Difference& x, const Difference& y) {
        // Built anew on the stack for each comparison; this copies no path text, it only sets
        // views and spells hex names.
        PathPieces xPath, yPath;
        fillPieces(xPath, x.inSecond ? second : first, x.inSecond ? secondTexts : firstTexts, x);
        fillPieces(yPath, y.inSecond ? second : first, y.inSecond ? secondTexts : firstTexts, y);
        const int order = comparePieces(xPath, yPath);
        return order != 0 ? order < 0 : x.kind < y.kind;
    });
}

}  // namespace compare
