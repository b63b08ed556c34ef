/*
 * Walks both ranges in step, loading the same stretch of each into its own buffer and comparing
 * the two before moving on. The first differing piece ends the work with false, and a failed or
 * short read ends it with an error text.
 */
#include "edit/same_data.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace edit {

namespace {

constexpr std::size_t kPieceBytes = std::size_t{1} << 20;

vrk::Result<vrk::Ok, std::string> readPiece(const DataRange& range, std::uint64_t done,
                                            std::span<std::byte> piece) {
    auto got = platform::readAt(range.file, range.offset + done, piece);
    if (!got)
        return platform::displayText(range.shownAs) + ": read failed: " + platform::describe(got.error());
    // A short read must stop here, or the rest of the buffer would be compared as if it came from
    // the file.
    if (got.value() != piece.size())
        return platform::displayText(range.shownAs) + ": ended early (changed while being read?)";
    return vrk::Ok{};
}

}  // namespace

vrk::Result<bool, std::string> sameData(const DataRange& first, const DataRange& second,
                                        std::uint64_t length) {
    // With length 0 the buffers are empty and the loop is skipped, so the answer is true without a
    // read.
    const auto pieceBytes = static_cast<std::size_t>(std::min<std::uint64_t>(length, kPieceBytes));
    std::vector<std::byte> a(pieceBytes), b(pieceBytes);
    for (std::uint64_t done = 0; done < length;) {
        const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(length - done, pieceBytes));
        const auto pieceA = std::span(a).first(size), pieceB = std::span(b).first(size);
        if (auto read = readPiece(first, done, pieceA); !read) return read.error();
        if (auto read = readPiece(second, done, pieceB); !read) return read.error();
        if (std::memcmp(pieceA.data(), pieceB.data(), size) != 0) return false;
        done += size;
    }
    return true;
}

}  // namespace edit
