// Candidate names for the archive's hashes, the evidence behind each, and
// the choice of one name per hash (collisions).
#pragma once

#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "names/name_finder.h"
#include "names/string_store.h"

namespace names {

// Texts that differ only in the case of ASCII letters share a hash and are
// one candidate: the key holds the text in lower case.
struct CandidateKey {
    NameRole role = NameRole::File;
    NameHash hash = 0;
    std::u16string lower;
    friend auto operator<=>(const CandidateKey&, const CandidateKey&) = default;
};

enum class Support : std::uint8_t {
    Single,         // matches its own hash only
    Verified,       // proposed together with the other hash of an entry's pair
    VerifiedBelow,  // a directory above a verified one: its hash is confirmed, not its text
};

struct Evidence {
    bool verified = false;
    bool verifiedBelow = false;
    bool extensionAdded = true;  // no string spells the name with its extension
    bool inPath = false;  // proposed as part of a path (FoundName::inPath)
    bool self = false;    // an entry's own data name it (NameKind::Self)
    bool series = false;  // a member of a found name's series (NameKind::Series)
    bool composed = false;  // found below a composed base (NameKind::Composed)
    bool direct = false;    // and below a base a string or name list gives
    std::uint32_t source = 0;  // FoundName::source, when no string is behind it
    std::set<std::uint32_t> strings;  // kept strings that propose it
    // The text as those strings spell it, with their occurrences.
    std::map<std::u16string, std::uint32_t> spellings;
};

using Candidates = std::map<CandidateKey, Evidence>;

std::u16string lowerAscii(std::u16string_view text);

// Whether text, read as a name-list line, would come back as another hash
// than hashName gives: a file name of exactly eight hex digits, or a
// directory "/" plus eight.
bool spellsOtherHash(NameRole role, std::u16string_view text);

// Adds what string (none for a directory confirmed from below) tells for
// text as a name of hash; extensionAdded when the text is the string's file
// name with a known extension added.
void propose(Candidates& candidates, const StringStore& store, NameRole role, NameHash hash,
             std::u16string text, std::optional<std::uint32_t> string, Support support,
             bool extensionAdded = false, bool inPath = false);

// Which of two candidates of one hash is stronger: verified (either way)
// over single, then the most occurrences.
struct Strength {
    bool verified = false;
    std::uint32_t occurrences = 0;
    friend auto operator<=>(const Strength&, const Strength&) = default;
};

Strength strengthOf(const Evidence& evidence, const StringStore& store);

// The spelling with the most occurrences; of equals, the one that sorts
// first, so that the choice does not depend on the order strings came in.
std::u16string spellingOf(const Evidence& evidence);

// The strongest candidate of (role, hash), when no other is as strong.
std::optional<FoundName> strongestOf(const Candidates& candidates, const StringStore& store,
                                     NameRole role, NameHash hash);

// One name per hash: the strongest candidate, or none when the strongest
// tie (ambiguous). Verified names go to findings.named, single matches to
// findings.heldBack.
void decide(const Candidates& candidates, const StringStore& store, Findings& findings);

}  // namespace names
