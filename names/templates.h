// File names a program or its data write as a template: a printf
// conversion of a number, "frame%02d.png", with at most one word before
// it, "blasts/%s_%04d.png", or a word alone, "maps/%s.map". Each template gives its members
// (frame00.png to frame99.png; with each word of the data for %s), and
// the members are looked up among the archive's file name hashes
// meet-in-the-middle (join.h): the word on one side, the number and what
// follows it on the other.
//
// A member is verified where its entry lies in a directory the template's
// string writes (its directory part below a directory known or found):
// both hashes of that entry confirm it. Chance gives that for one of the
// members tried times the entries of those directories over 2^32; the
// templates are taken, the least likely to match by chance first, while
// all taken together stay below the bound single matches are held to.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "format/vrk_format.h"
#include "names/archive_index.h"

namespace names {

using vrk::NameHash;

struct NumberTemplate {
    std::u16string before;   // up to the word or the number
    bool word = false;       // a %s before the number
    std::u16string between;  // after the word, up to the number
    bool number = false;     // a conversion of a number; without one, a %s alone
    unsigned width = 0;      // digits it pads to (%04d: 4); 0 for none (%d)
    std::u16string after;    // after the number: "_a.png", ".png", ""
    friend auto operator<=>(const NumberTemplate&, const NumberTemplate&) = default;
};

// The template a file name writes: one conversion of a number (%d, %i,
// %u, %0Nd with N up to 4) with at most one %s before it, or one %s
// alone ("maps/%s.map"); none for any other text with '%'.
std::optional<NumberTemplate> templateOf(std::u16string_view fileName);

// The numbers a conversion writes as text: 0 to 999 for %d, padded to
// their width for %0Nd (at most 10,000 of them).
std::vector<std::u16string> templateNumbers(unsigned width);

// A template and the directory hashes its members are verified in.
struct PlacedTemplate {
    NumberTemplate pattern;
    std::vector<NameHash> dirs;  // sorted, distinct
};

struct TemplateInput {
    std::span<const PlacedTemplate> templates;
    // Words that may stand for %s: names without extension of the data.
    std::span<const std::u16string> words;
    // Extensions, with their dot, added to a template that ends without one.
    std::span<const std::u16string> extensions;
    // The entries whose file names are unnamed.
    std::span<const EntryHashes> unnamed;
    // Pairs of hashes verified by chance, expected among all members of
    // the templates taken, at most.
    double maxExpectedChance = 0.05;
};

struct TemplateMember {
    NameHash hash = 0;
    std::u16string text;
    std::size_t templateIndex = 0;
};

struct TemplateFindings {
    std::vector<TemplateMember> members;
    double expectedChance = 0;  // of the templates taken
    std::size_t templatesLeftOut = 0;  // too likely to match by chance
};

TemplateFindings findTemplateMembers(const TemplateInput& input);

}  // namespace names
