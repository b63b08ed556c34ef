// The name hash taken apart into its steps, so that a hash can be continued
// from a known prefix and undone back to one.
//
// hashName(text) is finish(continueHash(kHashStart, text)) for every text
// whose units are all at least 0x20, which is all a harvested string holds.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "format/vrk_format.h"

namespace names {

using vrk::NameHash;

// The state before the first unit: the hash of the empty text.
inline constexpr std::uint32_t kHashStart = vrk::kRootDirectoryHash;

// 33 is odd, so it has an inverse modulo 2^32: 33 * 0x3E0F83E1 = 8 * 2^32 + 1.
inline constexpr std::uint32_t kInverseOf33 = 0x3E0F83E1u;
static_assert(33u * kInverseOf33 == 1u);

// The unit as the hash sees it: ASCII A-Z as a-z.
inline std::uint32_t foldedUnit(char16_t unit) {
    return (unit >= u'A' && unit <= u'Z') ? unit + 0x20u : unit;
}

inline std::uint32_t stepHash(std::uint32_t state, char16_t unit) {
    return state * 33u + foldedUnit(unit);
}

inline std::uint32_t continueHash(std::uint32_t state, std::u16string_view text) {
    for (const char16_t unit : text) state = stepHash(state, unit);
    return state;
}

// The state before unit, given the state after it.
inline std::uint32_t undoStep(std::uint32_t state, char16_t unit) {
    return (state - foldedUnit(unit)) * kInverseOf33;
}

// The stored hash of a final state: a state of 0 is stored as 1.
inline NameHash finishHash(std::uint32_t state) { return state == 0 ? 1u : state; }

// 33^n modulo 2^32.
inline std::uint32_t powerOf33(std::size_t n) {
    std::uint32_t result = 1, base = 33;
    for (; n != 0; n >>= 1) {
        if (n & 1) result *= base;
        base *= base;
    }
    return result;
}

// 33^-n modulo 2^32: undoes n steps' multiplication.
inline std::uint32_t inversePowerOf33(std::size_t n) {
    std::uint32_t result = 1;
    for (std::size_t i = 0; i < n; ++i) result *= kInverseOf33;
    return result;
}

// A text as one step of the hash: continueHash(state, text) is
// state * power + offset, whatever the state.
struct TextStep {
    std::uint32_t power = 1;
    std::uint32_t offset = 0;
};

inline TextStep textStep(std::u16string_view text) {
    return {powerOf33(text.size()), continueHash(0, text)};
}

// The states a stored hash can be the finish of: itself, and for 1 also 0.
struct FinishingStates {
    std::array<std::uint32_t, 2> states{};
    std::size_t count = 0;
    const std::uint32_t* begin() const { return states.data(); }
    const std::uint32_t* end() const { return states.data() + count; }
};

inline FinishingStates statesFinishingAs(NameHash hash) {
    if (hash == 1) return {{1, 0}, 2};
    return {{hash, 0}, 1};
}

}  // namespace names
