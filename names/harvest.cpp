#include "names/harvest.h"

#include <algorithm>
#include <bit>
#include <cassert>

#include "names/backed_growth.h"
#include "platform/name_codec.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define VRK_NAMES_SSE2 1
#endif

namespace names {

namespace {

// The scan looks at windows of 64 bytes: 4 before the 48 it decides on and
// 12 after them, enough to see runs of 8 and what follows a unit.
constexpr std::size_t kWindowBytes = 64;
constexpr std::size_t kLookBack = 4;
constexpr std::size_t kWindowStep = 48;
constexpr std::uint64_t kDecidedBits = ((std::uint64_t{1} << kWindowStep) - 1) << kLookBack;
// Bytes kept before the next window: its look-back, and the unit before a
// unit run's first one.
constexpr std::size_t kKeptBehind = 8;
// What an encoded block reads as.
constexpr std::uint8_t kEncodedByte = 0x01;
constexpr std::size_t kSliceBytes = std::size_t{64} << 10;

// What the scan needs of each byte of a window, one bit per byte.
struct RawMasks {
    std::uint64_t path = 0;         // ASCII path character
    std::uint64_t lead = 0;         // 0xC2-0xF4
    std::uint64_t continuation = 0;  // 0x80-0xBF
    std::uint64_t before = 0;       // may start a string after it: delimiter, or a length 3-7
    std::uint64_t delimiter = 0;
    std::uint64_t unitLow = 0;      // low byte of a UTF-16 path unit
    std::uint64_t zero = 0;
};

bool isDelimiterByte(std::uint8_t byte) { return kByteClasses[byte] == ByteClass::Delimiter; }

#ifdef VRK_NAMES_SSE2

__m128i inRange(__m128i v, std::uint8_t low, std::uint8_t high) {
    // v - low, unsigned, at most high - low: as a signed compare of values
    // moved down by 128.
    const __m128i moved = _mm_add_epi8(v, _mm_set1_epi8(static_cast<char>(0x80 - low)));
    return _mm_cmplt_epi8(moved, _mm_set1_epi8(static_cast<char>(high - low - 127)));
}

__m128i equals(__m128i v, std::uint8_t value) {
    return _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(value)));
}

std::uint64_t bitsOf(__m128i v) { return static_cast<std::uint16_t>(_mm_movemask_epi8(v)); }

// The ASCII path characters among 16 bytes.
__m128i pathBytes(__m128i v) {
    return _mm_or_si128(
        _mm_or_si128(_mm_or_si128(inRange(v, 0x20, 0x21), inRange(v, 0x23, 0x26)),
                     _mm_or_si128(equals(v, 0x2B), inRange(v, 0x2D, 0x39))),
        _mm_or_si128(_mm_or_si128(inRange(v, 0x40, 0x5A), equals(v, 0x5C)),
                     _mm_or_si128(inRange(v, 0x5E, 0x7A), equals(v, 0x7E))));
}

// How many of bytes[0, limit) are ASCII path characters before the first
// that is not: the body of a run of text, 16 bytes at a time.
std::size_t pathBytesAhead(const std::uint8_t* bytes, std::size_t limit) {
    std::size_t count = 0;
    for (; count + 16 <= limit; count += 16) {
        const auto path = static_cast<unsigned>(
            bitsOf(pathBytes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + count)))));
        if (path != 0xFFFF) return count + static_cast<std::size_t>(std::countr_one(path));
    }
    while (count < limit && kByteClasses[bytes[count]] == ByteClass::Path) ++count;
    return count;
}

RawMasks rawMasks(const std::uint8_t* window) {
    RawMasks masks;
    for (unsigned block = 0; block < 4; ++block) {
        const __m128i v =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(window + 16 * block));
        const __m128i path = pathBytes(v);
        const __m128i zero = equals(v, 0);
        const __m128i delimiter = _mm_andnot_si128(
            path, _mm_or_si128(_mm_or_si128(inRange(v, 0x21, 0x7E), zero),
                               _mm_or_si128(inRange(v, 0x09, 0x0A), equals(v, 0x0D))));
        const unsigned shift = 16 * block;
        masks.path |= bitsOf(path) << shift;
        masks.before |= bitsOf(_mm_or_si128(delimiter, inRange(v, 0x03, 0x07))) << shift;
        masks.delimiter |= bitsOf(delimiter) << shift;
        masks.zero |= bitsOf(zero) << shift;
        // Text is mostly ASCII: bytes from 0x80 on are looked for only
        // where there are any.
        if (bitsOf(v) == 0) {
            masks.unitLow |= bitsOf(path) << shift;
            continue;
        }
        const __m128i latinLetter = _mm_andnot_si128(
            _mm_or_si128(equals(v, 0xD7), equals(v, 0xF7)), inRange(v, 0xC0, 0xFF));
        masks.lead |= bitsOf(inRange(v, 0xC2, 0xF4)) << shift;
        masks.continuation |= bitsOf(inRange(v, 0x80, 0xBF)) << shift;
        masks.unitLow |= bitsOf(_mm_or_si128(path, latinLetter)) << shift;
    }
    return masks;
}

#else

std::size_t pathBytesAhead(const std::uint8_t* bytes, std::size_t limit) {
    std::size_t count = 0;
    while (count < limit && kByteClasses[bytes[count]] == ByteClass::Path) ++count;
    return count;
}

RawMasks rawMasks(const std::uint8_t* window) {
    RawMasks masks;
    for (unsigned i = 0; i < kWindowBytes; ++i) {
        const std::uint8_t byte = window[i];
        const ByteClass c = kByteClasses[byte];
        const std::uint64_t bit = std::uint64_t{1} << i;
        if (c == ByteClass::Path) masks.path |= bit;
        if (c == ByteClass::Lead2 || c == ByteClass::Lead3 || c == ByteClass::Lead4)
            masks.lead |= bit;
        if (c == ByteClass::Continuation) masks.continuation |= bit;
        if (c == ByteClass::Delimiter || (byte >= 3 && byte <= 7)) masks.before |= bit;
        if (c == ByteClass::Delimiter) masks.delimiter |= bit;
        if (isUtf16PathUnit(byte)) masks.unitLow |= bit;
        if (byte == 0) masks.zero |= bit;
    }
    return masks;
}

#endif

bool countsLookEncoded(unsigned controls, unsigned high) {
    return controls >= kBlockBytes / 16 && high >= kBlockBytes / 4;
}

struct WindowMasks {
    // Where a string may start: a run of at least three run bytes after a
    // delimiter or length byte, or a run of at least eight. Every string the
    // exact reading finds starts at one of these.
    std::uint64_t starts = 0;
    std::uint64_t runBytes = 0;
    std::uint64_t delimiters = 0;
    std::uint64_t pathUnits = 0;  // first byte of a UTF-16 path unit
};

WindowMasks windowMasks(const std::uint8_t* window) {
    const RawMasks raw = rawMasks(window);
    // Bytes a run can hold: path characters, and leads and continuations
    // that could belong to a well-formed sequence. A superset of the bytes
    // of the exact reading's runs.
    const std::uint64_t run = raw.path | (raw.lead & (raw.continuation >> 1)) |
                              (raw.continuation & ((raw.lead | raw.continuation) << 1));
    const std::uint64_t two = run & (run >> 1);
    const std::uint64_t three = two & (run >> 2);
    const std::uint64_t four = two & (two >> 2);
    const std::uint64_t eight = four & (four >> 4);
    const std::uint64_t setOff = three & ~(run << 1) & (raw.before << 1);
    return {setOff | eight, run, raw.delimiter, raw.unitLow & (raw.zero >> 1)};
}

bool isRunStart(ByteClass c) {
    return c == ByteClass::Path || c == ByteClass::Lead2 || c == ByteClass::Lead3 ||
           c == ByteClass::Lead4;
}

unsigned continuationsAfter(ByteClass lead) {
    return lead == ByteClass::Lead2 ? 1 : lead == ByteClass::Lead3 ? 2 : 3;
}

// A run that ends in an escape of C-like text ("af_ZA\\n" in a quoted
// string) ends before it: its backslash is no folder's separator.
template <class Text>
Text withoutEndEscape(Text text) {
    if (text.size() >= 2 && text[text.size() - 2] == '\\' &&
        (text.back() == 'n' || text.back() == 't' || text.back() == 'r'))
        text.remove_suffix(2);
    return text;
}

void appendString(std::u16string_view units, HarvestOutput& output) {
    units = withoutEndEscape(units);
    if (units.size() < kMinStringUnits) return;
    const auto offset = static_cast<std::uint32_t>(output.units.size());
    for (const char16_t unit : units) output.units.push_back(unit == u'\\' ? u'/' : unit);
    output.strings.push_back({offset, static_cast<std::uint32_t>(units.size())});
}

void emitBytes(HarvestState& state, std::string_view bytes, HarvestOutput& output) {
    bytes = withoutEndEscape(bytes);
    if (bytes.size() < kMinStringUnits) return;
    // Most runs are ASCII, every byte of which is a path character: copied
    // as units in one pass that also tells whether they were.
    const auto offset = static_cast<std::uint32_t>(output.units.size());
    output.units.resize(offset + bytes.size());
    char16_t* units = output.units.data() + offset;
    unsigned char high = 0;
    for (const char byte : bytes) {
        const auto unit = static_cast<unsigned char>(byte);
        high |= unit;
        *units++ = unit == '\\' ? u'/' : static_cast<char16_t>(unit);
    }
    if (high < 0x80) {
        output.strings.push_back({offset, static_cast<std::uint32_t>(bytes.size())});
        return;
    }
    output.units.resize(offset);
    platform::decodeNameInto(bytes, state.scratch);
    // Bytes that were no well-formed UTF-8 (an overlong form, an encoded
    // surrogate) decode to units that are no path characters.
    for (const char16_t unit : state.scratch)
        if (!isPathUnit(unit)) return;
    appendString(state.scratch, output);
}

// The position of the space a run too long is cut at, or npos.
template <class Text>
std::size_t cutPosition(const Text& text) {
    return text.rfind(static_cast<typename Text::value_type>(' '));
}

void endByteRun(HarvestState& state, bool delimiterAfter, HarvestOutput& output) {
    ByteRun& run = state.byteRun;
    if (run.pending != 0) {
        run.bytes.resize(run.bytes.size() - run.sequenceBytes);
        delimiterAfter = false;
    }
    const bool lengthBefore =
        run.lengthByte >= 0 && static_cast<std::size_t>(run.lengthByte) == run.bytes.size();
    if (delimiterAfter && (run.setOffBefore || lengthBefore)) emitBytes(state, run.bytes, output);
    run.bytes.clear();
    run.active = false;
    run.pending = 0;
    run.sequenceBytes = 0;
}

void cutByteRun(HarvestState& state, HarvestOutput& output) {
    ByteRun& run = state.byteRun;
    const std::size_t space = cutPosition(run.bytes);
    if (space == std::string::npos) {
        run.bytes.clear();
        run.setOffBefore = false;
    } else {
        const bool lengthBefore =
            run.lengthByte >= 0 && static_cast<std::size_t>(run.lengthByte) == space;
        if (run.setOffBefore || lengthBefore)
            emitBytes(state, std::string_view(run.bytes).substr(0, space), output);
        run.bytes.erase(0, space + 1);
        run.setOffBefore = true;
    }
    run.lengthByte = -1;
}

void readByte(HarvestState& state, std::uint8_t byte, HarvestOutput& output) {
    ByteRun& run = state.byteRun;
    const ByteClass c = kByteClasses[byte];
    if (run.active) {
        if (run.pending != 0) {
            if (c == ByteClass::Continuation) {
                run.bytes.push_back(static_cast<char>(byte));
                --run.pending;
                ++run.sequenceBytes;
                return;
            }
            endByteRun(state, false, output);
        } else if (isRunStart(c)) {
            if (run.bytes.size() >= kMaxRunUnits) cutByteRun(state, output);
            run.bytes.push_back(static_cast<char>(byte));
            if (c != ByteClass::Path) {
                run.pending = continuationsAfter(c);
                run.sequenceBytes = 1;
            }
            return;
        } else {
            endByteRun(state, c == ByteClass::Delimiter, output);
            return;
        }
    }
    if (!isRunStart(c)) return;
    run.active = true;
    run.setOffBefore = isDelimiterByte(state.previousByte);
    run.lengthByte = state.previousByte;
    run.bytes.push_back(static_cast<char>(byte));
    if (c != ByteClass::Path) {
        run.pending = continuationsAfter(c);
        run.sequenceBytes = 1;
    }
}

// Reads buffer[index, end) byte by byte until a run has ended and none is
// open; returns the index it stopped at.
std::size_t readBytesExactly(HarvestState& state, std::size_t index, std::size_t end,
                             HarvestOutput& output) {
    const std::uint8_t* bytes = state.buffer.data();
    ByteRun& run = state.byteRun;
    while (index < end) {
        if (run.active && run.pending == 0 && run.bytes.size() < kMaxRunUnits) {
            // Path characters inside a run, the bulk of text, go across at once.
            const std::size_t room = kMaxRunUnits - run.bytes.size();
            const std::size_t stop = index + pathBytesAhead(bytes + index, std::min(end - index, room));
            if (stop != index) {
                run.bytes.append(reinterpret_cast<const char*>(bytes + index), stop - index);
                state.previousByte = bytes[stop - 1];
                index = stop;
                continue;
            }
        }
        readByte(state, bytes[index], output);
        state.previousByte = bytes[index];
        ++index;
        if (!run.active) break;
    }
    return index;
}

char16_t unitAt(const HarvestState& state, std::uint64_t position) {
    const std::size_t index = static_cast<std::size_t>(position - state.bufferStart);
    return static_cast<char16_t>(state.buffer[index] | state.buffer[index + 1] << 8);
}

void endUnitRun(HarvestState& state, UnitRun& run, HarvestOutput& output) {
    const bool delimiterAfter = isUtf16Delimiter(unitAt(state, run.lastPosition + 2));
    const bool lengthBefore =
        run.lengthUnit >= 0 && static_cast<std::size_t>(run.lengthUnit) == run.units.size();
    if (delimiterAfter && (run.setOffBefore || lengthBefore)) appendString(run.units, output);
    run.units.clear();
    run.active = false;
}

void cutUnitRun(UnitRun& run, HarvestOutput& output) {
    const std::size_t space = cutPosition(run.units);
    if (space == std::u16string::npos) {
        run.units.clear();
        run.setOffBefore = false;
    } else {
        const bool lengthBefore =
            run.lengthUnit >= 0 && static_cast<std::size_t>(run.lengthUnit) == space;
        if (run.setOffBefore || lengthBefore)
            appendString(std::u16string_view(run.units).substr(0, space), output);
        run.units.erase(0, space + 1);
        run.setOffBefore = true;
    }
    run.lengthUnit = -1;
}

// The path unit whose first byte is at position.
void readPathUnit(HarvestState& state, std::uint64_t position, HarvestOutput& output) {
    UnitRun& run = state.unitRuns[position & 1];
    const char16_t unit = unitAt(state, position);
    if (run.active && position == run.lastPosition + 2) {
        if (run.units.size() >= kMaxRunUnits) cutUnitRun(run, output);
    } else {
        if (run.active) endUnitRun(state, run, output);
        const char16_t before = unitAt(state, position - 2);
        run.active = true;
        run.setOffBefore = isUtf16Delimiter(before);
        run.lengthUnit = before;
    }
    run.units.push_back(unit);
    run.lastPosition = position;
}

void scanUnits(HarvestState& state, std::uint64_t windowFirst, std::uint64_t pathUnits,
               HarvestOutput& output) {
    for (std::uint64_t bits = pathUnits & kDecidedBits; bits != 0; bits &= bits - 1)
        readPathUnit(state, windowFirst + std::countr_zero(bits), output);
    // A run whose next unit was decided on and is no path unit has ended.
    const std::uint64_t decidedEnd = state.windowStart + kWindowStep;
    for (UnitRun& run : state.unitRuns)
        if (run.active && run.lastPosition + 2 < decidedEnd) endUnitRun(state, run, output);
}

void scanBytes(HarvestState& state, std::uint64_t windowFirst, const WindowMasks& masks,
               HarvestOutput& output) {
    const std::uint64_t decidedEnd = state.windowStart + kWindowStep;
    std::uint64_t position = std::max(state.byteNext, state.windowStart);
    const std::size_t bufferEnd = static_cast<std::size_t>(state.blocksEnd - state.bufferStart);
    while (position < decidedEnd) {
        if (!state.byteRun.active) {
            const std::uint64_t from = position - windowFirst;
            const std::uint64_t ahead = (masks.starts & kDecidedBits) >> from << from;
            if (ahead == 0) {
                position = decidedEnd;
                break;
            }
            const unsigned start = static_cast<unsigned>(std::countr_zero(ahead));
            // A run shorter than eight that ends inside the window with no
            // delimiter after it yields nothing: step over it.
            const unsigned length = static_cast<unsigned>(std::countr_one(masks.runBytes >> start));
            if (length < 8 && start + length < kWindowBytes &&
                (masks.delimiters >> (start + length) & 1) == 0) {
                position = windowFirst + start + length;
                continue;
            }
            position = windowFirst + start;
            state.previousByte = state.buffer[position - 1 - state.bufferStart];
        }
        const std::size_t index = static_cast<std::size_t>(position - state.bufferStart);
        position = state.bufferStart + readBytesExactly(state, index, bufferEnd, output);
        if (state.byteRun.active) break;  // read to the end of the blocks looked at
    }
    state.byteNext = position;
}

// Whether the window at windowFirst lies in an encoded block and nothing
// is open that its bytes would end: then it holds nothing at all.
bool passesEncoded(HarvestState& state, std::uint64_t windowFirst) {
    while (!state.encoded.empty() && state.encoded.front().second <= windowFirst)
        state.encoded.erase(state.encoded.begin());
    if (state.encoded.empty()) return false;
    const auto [start, end] = state.encoded.front();
    return start <= windowFirst && windowFirst + kWindowBytes <= end && !state.byteRun.active &&
           !state.unitRuns[0].active && !state.unitRuns[1].active;
}

// Looks at each whole block not yet looked at; an encoded one reads as
// kEncodedByte from then on. Only a window that reaches into it from
// outside reads its bytes (passesEncoded skips the others), so only a
// window's width at either end is filled.
void lookAtBlocks(HarvestState& state) {
    const std::uint64_t bufferEnd = state.bufferStart + state.buffer.size();
    while (state.blocksEnd + kBlockBytes <= bufferEnd) {
        std::uint8_t* block = state.buffer.data() + (state.blocksEnd - state.bufferStart);
        if (looksEncoded(block)) {
            std::fill(block, block + kWindowBytes, kEncodedByte);
            std::fill(block + kBlockBytes - kWindowBytes, block + kBlockBytes, kEncodedByte);
            if (!state.encoded.empty() && state.encoded.back().second == state.blocksEnd)
                state.encoded.back().second += kBlockBytes;
            else
                state.encoded.emplace_back(state.blocksEnd, state.blocksEnd + kBlockBytes);
        }
        state.blocksEnd += kBlockBytes;
    }
}

// Scans every window whose bytes are all in blocks looked at.
void scanWindows(HarvestState& state, HarvestOutput& output) {
    while (true) {
        const std::uint64_t windowFirst = state.windowStart - kLookBack;
        if (windowFirst + kWindowBytes > state.blocksEnd) break;
        if (passesEncoded(state, windowFirst)) {
            state.windowStart += kWindowStep;
            state.byteNext = std::max(state.byteNext, state.windowStart);
            continue;
        }
        const std::size_t index = static_cast<std::size_t>(windowFirst - state.bufferStart);
        const WindowMasks masks = windowMasks(state.buffer.data() + index);
        scanUnits(state, windowFirst, masks.pathUnits, output);
        if (state.byteNext < state.windowStart + kWindowStep)
            scanBytes(state, windowFirst, masks, output);
        state.windowStart += kWindowStep;
    }
    // Keep what the next window looks back on.
    const std::uint64_t keepFrom = state.windowStart - kKeptBehind;
    const std::size_t drop = static_cast<std::size_t>(keepFrom - state.bufferStart);
    state.buffer.erase(state.buffer.begin(), state.buffer.begin() + drop);
    state.bufferStart = keepFrom;
}

}  // namespace

#ifdef VRK_NAMES_SSE2

bool looksEncoded(const std::uint8_t* block) {
    // Per-byte counts in 8-bit lanes, added up every 255 rounds at most,
    // and looked at after each chunk: once the counts decide, the rest of
    // the block cannot change the answer (compressed data decide after
    // about 2,600 bytes, text after 3,584).
    constexpr std::size_t kChunkBytes = 512;
    constexpr unsigned kControls = kBlockBytes / 16, kHigh = kBlockBytes / 4;
    unsigned controls = 0, high = 0;
    for (std::size_t chunk = 0; chunk < kBlockBytes; chunk += kChunkBytes) {
        const auto left = static_cast<unsigned>(kBlockBytes - chunk);
        if (countsLookEncoded(controls, high)) return true;
        if (controls + left < kControls || high + left < kHigh) return false;
        __m128i controlCount = _mm_setzero_si128(), highCount = _mm_setzero_si128();
        for (std::size_t at = chunk; at < chunk + kChunkBytes; at += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + at));
            const __m128i control = _mm_andnot_si128(
                _mm_or_si128(_mm_or_si128(equals(v, 0), equals(v, 0x0D)), inRange(v, 0x09, 0x0A)),
                inRange(v, 0x00, 0x1F));
            controlCount = _mm_sub_epi8(controlCount, control);
            highCount = _mm_sub_epi8(highCount, _mm_cmplt_epi8(v, _mm_setzero_si128()));
        }
        const __m128i zero = _mm_setzero_si128();
        const __m128i sums = _mm_sad_epu8(controlCount, zero);
        const __m128i highSums = _mm_sad_epu8(highCount, zero);
        controls += static_cast<unsigned>(_mm_cvtsi128_si32(sums) +
                                          _mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
        high += static_cast<unsigned>(_mm_cvtsi128_si32(highSums) +
                                      _mm_cvtsi128_si32(_mm_srli_si128(highSums, 8)));
    }
    return countsLookEncoded(controls, high);
}

#else

bool looksEncoded(const std::uint8_t* block) {
    unsigned controls = 0, high = 0;
    for (std::size_t at = 0; at < kBlockBytes; ++at) {
        const std::uint8_t byte = block[at];
        controls += byte != 0 && byte < 0x20 && byte != 0x09 && byte != 0x0A && byte != 0x0D;
        high += byte >= 0x80;
    }
    return countsLookEncoded(controls, high);
}

#endif

void clearOutput(HarvestOutput& output) {
    output.units.clear();
    output.strings.clear();
}

// Ready for a new source; buffers keep their room, as most sources are
// small and there are many.
void restart(HarvestState& state) {
    state.buffer.assign(kKeptBehind, 0);  // the NUL bytes before the data
    state.bufferStart = 0;
    state.windowStart = kKeptBehind;
    state.byteNext = kKeptBehind;
    state.blocksEnd = kKeptBehind;
    state.encoded.clear();
    state.byteRun.bytes.clear();
    state.byteRun = {std::move(state.byteRun.bytes)};
    state.previousByte = 0;
    for (UnitRun& run : state.unitRuns) {
        run.units.clear();
        run = {std::move(run.units)};
    }
}

HarvestState startHarvest() {
    HarvestState state;
    restart(state);
    return state;
}

void harvestBytes(HarvestState& state, std::span<const std::byte> bytes, HarvestOutput& output) {
    while (!bytes.empty()) {
        const std::size_t slice = std::min(bytes.size(), kSliceBytes);
        // Room for what the slice can yield, mostly: a unit a byte at most,
        // a string every three units, and the runs still open. Backed at
        // once rather than page by page as it grows.
        reserveBacked(output.units, slice + 2 * kMaxRunUnits);
        reserveBacked(output.strings, slice / kMinStringUnits + 2);
        const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
        state.buffer.insert(state.buffer.end(), data, data + slice);
        bytes = bytes.subspan(slice);
        lookAtBlocks(state);
        scanWindows(state, output);
    }
}

void finishSource(HarvestState& state, HarvestOutput& output) {
    // The last part block is not looked at. The NUL bytes after the data
    // end every run; windows reach past them.
    const std::uint64_t dataEnd = state.bufferStart + state.buffer.size();
    state.buffer.resize(state.buffer.size() + kWindowBytes + kWindowStep, 0);
    state.blocksEnd = state.bufferStart + state.buffer.size();
    while (state.windowStart <= dataEnd + kLookBack) scanWindows(state, output);
    assert(!state.byteRun.active && !state.unitRuns[0].active && !state.unitRuns[1].active);
    restart(state);
}

}  // namespace names
