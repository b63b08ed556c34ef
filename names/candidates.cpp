/*
 * Gathers evidence for possible names of each hash and settles on one text per hash where the
 * evidence allows. Proposals that differ only in ASCII case share one candidate, which keeps every
 * spelling with its own weight. Once all proposals are in, candidates of one role and hash are
 * compared by strength, and a tie is reported as ambiguous instead of being broken. Deciding
 * everything also compares the winners of both roles, which the lookup of a single hash does not.
 */
#include "names/candidates.h"

#include <algorithm>
#include <vector>

namespace names {

std::u16string lowerAscii(std::u16string_view text) {
    std::u16string lower(text);
    for (char16_t& unit : lower)
        if (unit >= u'A' && unit <= u'Z') unit = static_cast<char16_t>(unit + 0x20);
    return lower;
}

bool spellsOtherHash(NameRole role, std::u16string_view text) {
    if (role == NameRole::File) return vrk::parseHexName(text).has_value();
    // The first unit is skipped whatever it is, and the rest must parse as a hex name.
    return text.size() == 1 + vrk::kHexNameDigits && vrk::parseHexName(text.substr(1)).has_value();
}

void propose(Candidates& candidates, const StringStore& store, NameRole role, NameHash hash,
             std::u16string text, std::optional<std::uint32_t> string, Support support,
             bool extensionAdded, bool inPath) {
    Evidence& evidence = candidates[{role, hash, lowerAscii(text)}];
    // One proposal without an added extension clears this flag for good, while the flags below
    // stay set once a proposal sets them.
    evidence.extensionAdded = evidence.extensionAdded && extensionAdded;
    evidence.inPath = evidence.inPath || inPath;
    evidence.verified = evidence.verified || support == Support::Verified;
    evidence.verifiedBelow = evidence.verifiedBelow || support == Support::VerifiedBelow;
    std::uint32_t occurrences = 0;
    // A string counts once per candidate: with 3 occurrences, its first proposal adds 3 and a
    // repeat adds 0, even under another spelling.
    if (string && evidence.strings.insert(*string).second)
        occurrences = store.strings[*string].occurrences;
    // Adding 0 still records the spelling, so a proposed candidate has at least one, as spellingOf
    // needs.
    evidence.spellings[std::move(text)] += occurrences;
}

Strength strengthOf(const Evidence& evidence, const StringStore& store) {
    Strength strength{evidence.verified || evidence.verifiedBelow, 0};
    for (const std::uint32_t string : evidence.strings)
        strength.occurrences += store.strings[string].occurrences;
    return strength;
}

std::u16string spellingOf(const Evidence& evidence) {
    auto best = evidence.spellings.begin();
    // Strictly greater, so the earliest spelling in the container's order wins a tie.
    for (auto it = evidence.spellings.begin(); it != evidence.spellings.end(); ++it)
        if (it->second > best->second) best = it;
    return best->first;
}

namespace {

using CandidateIt = Candidates::const_iterator;

// The strongest of the candidates [first, last) of one hash; more than one
// when they tie.
std::vector<CandidateIt> strongest(CandidateIt first, CandidateIt last, const StringStore& store) {
    std::vector<CandidateIt> best;
    Strength most;
    for (auto it = first; it != last; ++it) {
        const Strength strength = strengthOf(it->second, store);
        if (best.empty() || strength > most) {
            // A stronger candidate drops all those kept so far: with equal verification,
            // occurrences of 2, 5 and 5 leave the two with 5.
            best.assign(1, it);
            most = strength;
        } else if (strength == most) {
            best.push_back(it);
        }
    }
    return best;
}

FoundName foundName(CandidateIt candidate, const StringStore& store) {
    const Evidence& evidence = candidate->second;
    const Strength strength = strengthOf(evidence, store);
    FoundName name{candidate->first.hash, candidate->first.role, spellingOf(evidence),
                   strength.verified, strength.occurrences, evidence.extensionAdded,
                   evidence.inPath};
    // The order of the tests matters: an unverified name is Single whatever else is known, and
    // Composed applies only without direct evidence.
    name.kind = !strength.verified ? NameKind::Single
                : evidence.self    ? NameKind::Self
                : evidence.composed && !evidence.direct ? NameKind::Composed
                : evidence.series  ? NameKind::Series
                                   : NameKind::Pair;
    name.source = evidence.strings.empty() ? evidence.source
                                           : store.strings[*evidence.strings.begin()].firstSource;
    return name;
}

}  // namespace

std::optional<FoundName> strongestOf(const Candidates& candidates, const StringStore& store,
                                     NameRole role, NameHash hash) {
    // An empty text sorts before any other, so this lands on the first candidate of the role and
    // hash; if there is none, the range is empty and nothing is returned.
    const auto first = candidates.lower_bound({role, hash, {}});
    auto last = first;
    while (last != candidates.end() && last->first.role == role && last->first.hash == hash) ++last;
    const std::vector<CandidateIt> best = strongest(first, last, store);
    if (best.size() != 1) return std::nullopt;
    return foundName(best.front(), store);
}

void decide(const Candidates& candidates, const StringStore& store, Findings& findings) {
    std::map<NameHash, std::vector<FoundName>> winners;  // by hash, over both roles
    for (auto group = candidates.begin(); group != candidates.end();) {
        auto end = group;
        while (end != candidates.end() && end->first.role == group->first.role &&
               end->first.hash == group->first.hash)
            ++end;
        const std::vector<CandidateIt> best = strongest(group, end, store);
        if (best.size() == 1) {
            // A tie in one role does not hold back the winner of the other.
            winners[group->first.hash].push_back(foundName(best.front(), store));
        } else {
            AmbiguousName ambiguous{group->first.hash, group->first.role, {}};
            for (const CandidateIt it : best) ambiguous.texts.push_back(spellingOf(it->second));
            findings.ambiguous.push_back(std::move(ambiguous));
        }
        group = end;
    }
    for (auto& [hash, names] : winners) {
        // One line names a hash in both roles: two different texts for one
        // hash cannot both be written.
        if (names.size() == 2 && names[0].text != names[1].text) {
            // Texts are compared with their case, so "Map" and "map" conflict too; each role then
            // gets its own ambiguous entry.
            for (const FoundName& name : names)
                findings.ambiguous.push_back({hash, name.role, {name.text}});
            continue;
        }
        for (FoundName& name : names)
            (name.verified ? findings.named : findings.heldBack)
                .push_back(std::move(name));
    }
}

}  // namespace names
