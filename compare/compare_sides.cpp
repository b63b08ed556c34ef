#include "compare/compare_sides.h"

#include <algorithm>
#include <cstring>
#include <tuple>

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

std::string readFailure(const EntryReader& reader, platform::SysError error) {
    const std::u16string& where = reader.entry.file.empty() ? reader.side.shownAs : reader.entry.file;
    return platform::displayText(where) + ": read failed: " + platform::describe(error);
}

Result<vrk::Ok, std::string> open(EntryReader& reader) {
    if (reader.entry.file.empty()) {
        reader.file = reader.side.archive;
        return vrk::Ok{};
    }
    auto opened = platform::openRegularForRead(reader.entry.file);
    if (!opened)
        return platform::displayText(reader.entry.file) +
               ": can't read: " + platform::describe(opened.error());
    reader.file = opened.value();
    return vrk::Ok{};
}

void close(EntryReader& reader) {
    if (!reader.entry.file.empty() && reader.file.isOpen()) platform::closeFile(reader.file);
}

// The next piece; all of it, or the entry has changed since it was measured.
Result<vrk::Ok, std::string> readPiece(EntryReader& reader, std::span<std::byte> piece) {
    auto got = platform::readAt(reader.file, reader.entry.offset + reader.done, piece);
    if (!got) return readFailure(reader, got.error());
    if (got.value() != piece.size())
        return platform::displayText(reader.entry.file.empty() ? reader.side.shownAs
                                                                : reader.entry.file) +
               ": ended early while reading " + platform::displayText(reader.entry.path);
    reader.done += piece.size();
    return vrk::Ok{};
}

Result<bool, std::string> sameBytes(const Side& firstSide, const SideEntry& first,
                                    const Side& secondSide, const SideEntry& second,
                                    std::vector<std::byte>& firstPiece,
                                    std::vector<std::byte>& secondPiece) {
    if (first.size != second.size) return false;
    EntryReader a{firstSide, first, {}}, b{secondSide, second, {}};
    if (auto opened = open(a); !opened) return opened.error();
    if (auto opened = open(b); !opened) {
        close(a);
        return opened.error();
    }
    Result<bool, std::string> same = true;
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

// The path a difference in both sides shows: the one that names more of
// it, the first side's on a tie.
const std::u16string& pathOfBoth(const SideEntry& first, const SideEntry& second) {
    return second.namedParts > first.namedParts ? second.path : first.path;
}

}  // namespace

Result<std::vector<Difference>, std::string> compareSides(const Side& first, const Side& second,
                                                          bool firstOnly) {
    std::vector<Difference> differences;
    std::vector<std::byte> firstPiece(kPieceBytes), secondPiece(kPieceBytes);
    using Kind = Difference::Kind;
    std::size_t i = 0, j = 0;
    while ((i < first.entries.size() || j < second.entries.size()) &&
           !(firstOnly && !differences.empty())) {
        const SideEntry* a = i < first.entries.size() ? &first.entries[i] : nullptr;
        const SideEntry* b = j < second.entries.size() ? &second.entries[j] : nullptr;
        if (a && (!b || a->pair < b->pair)) {
            differences.push_back({Kind::Removed, a->path});
            ++i;
        } else if (b && (!a || b->pair < a->pair)) {
            differences.push_back({Kind::Added, b->path});
            ++j;
        } else {
            auto same = sameBytes(first, *a, second, *b, firstPiece, secondPiece);
            if (!same) return same.error();
            if (!same.value()) differences.push_back({Kind::Modified, pathOfBoth(*a, *b)});
            ++i;
            ++j;
        }
    }
    std::sort(differences.begin(), differences.end(), [](const Difference& x, const Difference& y) {
        return std::tie(x.path, x.kind) < std::tie(y.path, y.kind);
    });
    return differences;
}

}  // namespace compare
