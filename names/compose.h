// Directories made of a base and one to three words that no one string
// writes together ("/games" + "devtest" + "mods" + "bucket"): folders
// that hold only folders have no hash of their own, so the way down to a
// directory hash can only be composed.
//
// Searched meet-in-the-middle over the hash steps: backward, once, each
// target hash with each of the most frequent words undone as its last
// (hash_steps.h) gives the state its parent would have, kept sorted;
// forward, each base, the base with a word and with two words are looked
// up among them. T targets and W words cost T x W states kept and, per
// base, 1 + W + W^2 lookups, instead of W^3 texts hashed against every
// target; bases come one round after another, each composed once.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "format/vrk_format.h"
#include "names/bit_filter.h"

namespace names {

using vrk::NameHash;

// A base's text and words joined with "/" between them hash to hash.
struct ComposedMatch {
    std::uint32_t base = 0;                // the caller's id of the base
    std::array<std::uint16_t, 3> words{};  // indexes into the words, first to last
    std::uint8_t depth = 0;                // how many words: 1 to 3
    NameHash hash = 0;
    friend auto operator<=>(const ComposedMatch&, const ComposedMatch&) = default;
};

// "/" + word as hash steps: state * power + tail continues a state by it,
// (state - tail) * inversePower undoes it.
struct WordSteps {
    std::uint32_t power = 0;
    std::uint32_t inversePower = 0;
    std::uint32_t tail = 0;
};

// A target hash with its last word undone: the state its parent has.
struct ParentState {
    std::uint32_t state = 0;
    NameHash hash = 0;
    std::uint16_t last = 0;
    friend auto operator<=>(const ParentState&, const ParentState&) = default;
};

struct ComposeSearch {
    std::vector<WordSteps> steps;
    std::size_t lastWords = 0;  // the most frequent words tried last
    std::vector<ParentState> parents;  // sorted
    BitFilter parentFilter;
    // The same states under another hash (secondFilterKey): the few
    // lookups the first filter passes without a parent, it mostly stops.
    BitFilter secondParentFilter;
    // Where the parents of each run of states with the same top bits
    // begin (parentBuckets[b] .. parentBuckets[b + 1]): a lookup the filter
    // passes reads its few parents there instead of searching all.
    std::vector<std::uint32_t> parentBuckets;
    unsigned bucketShift = 32;
    std::vector<ComposedMatch> matches;  // in the order found
    // Texts tried at each depth (1 to 3), each against every target: what
    // chance matches come from.
    std::array<std::uint64_t, 3> tried{};
    // Composed folders below which the last words were tried: bases with
    // one word, with two.
    std::array<std::uint64_t, 2> composedParents{};
    std::uint64_t work = 0;  // states made and lookups
    // Whether the limits left words or bases untried.
    bool limitReached = false;
};

// The targets' parents with each of the most frequent words last, at most
// maxParents of them (memory).
ComposeSearch startComposing(std::span<const std::u16string> words,
                             std::span<const NameHash> targets, std::size_t maxParents);

// Every match of the base (state: continueHash(kHashStart, its text))
// with one to three words, within `work` in all; false when the work left
// was too little to try it.
bool composeBelow(ComposeSearch& search, std::uint32_t base, std::uint32_t state,
                  std::uint64_t work);

struct BaseToCompose {
    std::uint32_t base = 0;   // the caller's id
    std::uint32_t state = 0;  // continueHash(kHashStart, its text)
};

// composeBelow of each base in turn until one does not fit the work, the
// lookups on up to jobs threads; the matches as one thread finds them. How
// many bases were composed.
std::size_t composeBelowEach(ComposeSearch& search, std::span<const BaseToCompose> bases,
                             std::uint64_t work, unsigned jobs);

// The text of a match: the base's text, then "/" and each word.
std::u16string composedText(std::u16string_view baseText, std::span<const std::u16string> words,
                            const ComposedMatch& match);

}  // namespace names
