// The strings names/harvest.h defines, found the slow and plain way: every
// byte and every unit of the whole source read in turn, with no scan for
// places to start. The fuzz target checks the harvest against it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "names/harvest.h"
#include "names/path_chars.h"
#include "platform/name_codec.h"

namespace fuzz {

inline void addReferenceString(std::u16string text, std::vector<std::u16string>& out) {
    if (text.size() < names::kMinStringUnits) return;
    std::replace(text.begin(), text.end(), u'\\', u'/');
    out.push_back(std::move(text));
}

inline void addReferenceBytes(const std::string& bytes, std::vector<std::u16string>& out) {
    const std::u16string text = platform::decodeName(bytes);
    if (std::all_of(text.begin(), text.end(), names::isPathUnit)) addReferenceString(text, out);
}

inline unsigned utf8Length(std::uint8_t lead) {
    return lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
         : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
}

// Runs are lists of characters (each one byte, or the bytes of one UTF-8
// sequence; for UTF-16 one unit each). Cuts the run at its limit: emits the
// part before the last space when the run is set off before it, and goes
// on with the rest as set off.
template <class Char, class Emit>
void cutRun(std::basic_string<Char>& run, bool& setOffBefore, int& lengthBefore, Emit emit) {
    const std::size_t space = run.rfind(Char(' '));
    if (space == std::basic_string<Char>::npos) {
        run.clear();
        setOffBefore = false;
    } else {
        if (setOffBefore || lengthBefore == static_cast<int>(space)) emit(run.substr(0, space));
        run.erase(0, space + 1);
        setOffBefore = true;
    }
    lengthBefore = -1;
}

// Strings of a whole source, as the harvest defines them.
inline std::vector<std::u16string> referenceHarvest(std::string data) {
    using names::ByteClass;
    using names::kByteClasses;
    for (std::size_t at = 0; at + names::kBlockBytes <= data.size(); at += names::kBlockBytes) {
        std::uint8_t* block = reinterpret_cast<std::uint8_t*>(data.data() + at);
        if (names::looksEncoded(block)) std::fill(block, block + names::kBlockBytes, 0x01);
    }
    const std::string padded = std::string(8, '\0') + data + std::string(8, '\0');
    auto byteAt = [&](std::size_t i) { return static_cast<std::uint8_t>(padded[i]); };
    std::vector<std::u16string> out;

    // Bytes.
    for (std::size_t i = 1; i < padded.size();) {
        const ByteClass c = kByteClasses[byteAt(i)];
        const bool starts = c == ByteClass::Path || utf8Length(byteAt(i)) != 0;
        if (!starts) {
            ++i;
            continue;
        }
        const std::uint8_t before = byteAt(i - 1);
        bool setOff = kByteClasses[before] == ByteClass::Delimiter;
        int lengthBefore = before;
        std::string run;
        bool delimiterAfter = false;
        std::size_t j = i;
        while (true) {
            const std::uint8_t byte = byteAt(j);
            std::size_t length = kByteClasses[byte] == ByteClass::Path ? 1 : utf8Length(byte);
            if (length == 0) {
                delimiterAfter = kByteClasses[byte] == ByteClass::Delimiter;
                break;
            }
            // A character that would start past the limit cuts the run first.
            if (run.size() >= names::kMaxRunUnits)
                cutRun(run, setOff, lengthBefore, [&](const std::string& piece) {
                    addReferenceBytes(piece, out);
                });
            bool complete = j + length <= padded.size();
            for (std::size_t k = 1; complete && k < length; ++k)
                complete = kByteClasses[byteAt(j + k)] == ByteClass::Continuation;
            if (!complete) {
                // A sequence cut short ends the run with no delimiter after
                // it; reading goes on at the first byte that is no
                // continuation.
                std::size_t k = j + 1;
                while (k < padded.size() && kByteClasses[byteAt(k)] == ByteClass::Continuation) ++k;
                j = k;
                break;
            }
            run.append(padded, j, length);
            j += length;
        }
        if (delimiterAfter && (setOff || lengthBefore == static_cast<int>(run.size())))
            addReferenceBytes(run, out);
        i = j;
    }

    // UTF-16LE units, at even and at odd positions.
    for (std::size_t parity = 0; parity < 2; ++parity) {
        auto unitAt = [&](std::size_t i) {
            return static_cast<char16_t>(byteAt(i) | byteAt(i + 1) << 8);
        };
        for (std::size_t i = parity + 2; i + 1 < padded.size();) {
            if (!names::isUtf16PathUnit(unitAt(i))) {
                i += 2;
                continue;
            }
            const char16_t before = unitAt(i - 2);
            bool setOff = names::isUtf16Delimiter(before);
            int lengthBefore = before;
            std::u16string run;
            std::size_t j = i;
            for (; j + 1 < padded.size() && names::isUtf16PathUnit(unitAt(j)); j += 2) {
                if (run.size() >= names::kMaxRunUnits)
                    cutRun(run, setOff, lengthBefore, [&](const std::u16string& piece) {
                        addReferenceString(piece, out);
                    });
                run.push_back(unitAt(j));
            }
            const bool delimiterAfter = j + 1 < padded.size() && names::isUtf16Delimiter(unitAt(j));
            if (delimiterAfter && (setOff || lengthBefore == static_cast<int>(run.size())))
                addReferenceString(run, out);
            i = j;
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace fuzz
