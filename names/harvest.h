// Strings in data: runs of path characters in ASCII or UTF-8 and in
// UTF-16LE, set off on both sides by a delimiter, found in a stream of
// bytes fed in pieces of any size.
//
// What counts as a string, exactly:
// - The data are read as if NUL bytes came before and after them.
// - A byte string is a maximal run of ASCII path characters and
//   well-formed UTF-8 sequences, of at least three characters, whose byte
//   before is a delimiter (NUL, white space, ASCII punctuation that is no
//   path character) or holds the run's length in bytes, and whose byte
//   after is a delimiter. A UTF-8 sequence cut short ends the run there,
//   and the run then has no delimiter after it.
// - A UTF-16LE string is a maximal run of units at every other byte, each
//   an ASCII path character or a Latin-1 letter with a zero high byte, of
//   at least three units, whose unit before is a delimiter or holds the
//   run's length in units, and whose unit after is a delimiter.
// - Runs longer than kMaxRunUnits bytes (units) are cut at their last space
//   before the limit, which sets off the pieces on either side of it; a run
//   with no space there is dropped up to the limit.
// - `\` reads as `/`.
// - Each whole block of kBlockBytes from the start of the data that looks
//   encoded (looksEncoded: compressed, or machine code) reads as control
//   bytes 0x01: nothing starts in it, and a run reaching it ends there
//   without a delimiter.
// Strings cut out of binary noise rarely have a delimiter on both sides,
// and the names that real data refer to nearly always do: on real game
// data, keeping the others as well found no name more. Shorter strings
// are mostly noise, and as names too short to tell apart by their hash.
// Encoded blocks, most of the bytes of media files, hold no readable
// reference; passing them by makes the harvest several times faster.
//
// Data are scanned 48 bytes at a time for the places where such a string
// can start; only there does the exact reading run byte by byte. The
// strings found do not depend on how the data are cut into pieces (their
// order may).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "names/path_chars.h"

namespace names {

inline constexpr std::size_t kMaxRunUnits = 256;
inline constexpr std::size_t kBlockBytes = 4096;
inline constexpr std::size_t kMinStringUnits = 3;

// One string found: units[offset, offset + length) of the output.
struct HarvestedString {
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
};

struct HarvestOutput {
    std::u16string units;
    std::vector<HarvestedString> strings;
};

void clearOutput(HarvestOutput& output);

// A run of ASCII or UTF-8 in progress.
struct ByteRun {
    std::string bytes;
    bool active = false;
    bool setOffBefore = false;
    int lengthByte = -1;        // the byte before the run, -1 after a cut
    unsigned pending = 0;       // continuation bytes the current sequence still needs
    unsigned sequenceBytes = 0;  // bytes of that sequence so far
};

// A run of UTF-16LE units in progress, at even or odd positions.
struct UnitRun {
    std::u16string units;
    bool active = false;
    bool setOffBefore = false;
    int lengthUnit = -1;
    std::uint64_t lastPosition = 0;  // of the run's last unit
};

struct HarvestState {
    // Bytes not yet scanned, after the few already scanned that the scan
    // looks back on. buffer[i] is byte bufferStart + i of the padded
    // source (eight NUL bytes, then the data).
    std::vector<std::uint8_t> buffer;
    std::uint64_t bufferStart = 0;
    // Bytes up to here are in whole blocks that were looked at, or ready to
    // be scanned at the end of the source.
    std::uint64_t blocksEnd = 0;
    // Encoded blocks not yet passed, as [start, end) positions.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> encoded;
    std::uint64_t windowStart = 0;  // position of the next window's first byte
    std::uint64_t byteNext = 0;     // next byte the byte reading has to read
    ByteRun byteRun;
    std::uint8_t previousByte = 0;
    std::array<UnitRun, 2> unitRuns;  // by parity of position
    std::u16string scratch;
};

HarvestState startHarvest();

// Whether a block of kBlockBytes looks encoded: at least one byte in
// sixteen a control byte other than tab, LF and CR (and NUL, which
// structured binary data are full of), and at least one in four from 0x80
// on. Compressed data and machine code do; text in any encoding, string
// tables and binary records mostly of small numbers do not.
bool looksEncoded(const std::uint8_t* block);

// Reads the next piece of a source; strings that end in it are appended to
// output.
void harvestBytes(HarvestState& state, std::span<const std::byte> bytes, HarvestOutput& output);

// Ends the source; the state is then that of startHarvest.
void finishSource(HarvestState& state, HarvestOutput& output);

}  // namespace names
