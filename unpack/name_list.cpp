/*
 * Holds listed names by hash and finds them again. Reading a list appends each accepted line's
 * bytes to one shared text and a small record to the names, then sorts the records by hash and
 * keeps the first of each. The lookups are binary searches, so they rely on that sort having run,
 * and they widen the bytes to UTF-16 only when a name is asked for. With a set of wanted hashes, a
 * bit filter turns most other lines away before they take any room.
 */
#include "unpack/name_list.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace unpack {

namespace {

constexpr std::size_t kNotWanted = static_cast<std::size_t>(-1);

// The view points into the table's text, so reading another list into the table may invalidate it.
std::string_view bytesOf(const NameTable& table, const ListedName& name) {
    return std::string_view(table.text).substr(name.offset, name.length);
}

const ListedName* findListed(const NameTable& table, NameHash hash) {
    const auto found = std::lower_bound(
        table.names.begin(), table.names.end(), hash,
        [](const ListedName& name, NameHash wanted) { return name.hash < wanted; });
    return found != table.names.end() && found->hash == hash ? &*found : nullptr;
}

// Sorts by hash, keeping names of equal hash in the order they were read,
// and drops all but the first of each hash. A stable radix sort, byte by
// byte from the lowest: a list of a million lines sorts in a few
// milliseconds.
void sortByHashKeepingFirst(std::vector<ListedName>& names) {
    // Each pass copies from one vector to the other and swaps them, so after the last of the four
    // passes the result is back in names.
    std::vector<ListedName> sorted(names.size());
    for (int shift = 0; shift < 32; shift += 8) {
        // Counting each digit one slot higher makes the running sum below give, for every digit,
        // the number of names with a smaller one, which is where its group starts. Digits 0, 2, 2
        // give starts 0 for digit 0 and 1 for digit 2.
        std::array<std::size_t, 257> start{};
        for (const ListedName& name : names) ++start[(name.hash >> shift & 0xFF) + 1];
        for (std::size_t digit = 1; digit < start.size(); ++digit) start[digit] += start[digit - 1];
        // Going through the names in their present order keeps equal digits in order; the later
        // passes, and the rule that the first name wins, depend on it.
        for (const ListedName& name : names) sorted[start[name.hash >> shift & 0xFF]++] = name;
        names.swap(sorted);
    }
    names.erase(std::unique(names.begin(), names.end(),
                            [](const ListedName& a, const ListedName& b) { return a.hash == b.hash; }),
                names.end());
}

constexpr unsigned kFilterBits = 19;

// The hash's position among the wanted ones, or kNotWanted.
std::size_t wantedPosition(const WantedHashes& wanted, NameHash hash) {
    // The low 19 bits pick the bit: hash 0x80041 gives 0x41, or 65, which is bit 1 of word 1. Hash
    // 0x41 shares that bit, so a set bit only means perhaps and the binary search decides; a clear
    // bit is a sure no.
    const std::uint32_t bit = hash & ((1u << kFilterBits) - 1);
    if ((wanted.filter[bit >> 6] >> (bit & 63) & 1) == 0) return kNotWanted;
    const auto found = std::lower_bound(wanted.sorted.begin(), wanted.sorted.end(), hash);
    if (found == wanted.sorted.end() || *found != hash) return kNotWanted;
    return static_cast<std::size_t>(found - wanted.sorted.begin());
}

// Enters the lines of list that `keep` accepts.
template <class Keep>
void readLines(NameTable& table, platform::TextFile& list, std::u16string shownAs, Keep keep) {
    const auto source = static_cast<std::uint32_t>(table.sources.size());
    table.sources.push_back(std::move(shownAs));
    platform::LineBuffer buffer;
    std::u16string name;  // reused: most names outgrow the small-string storage
    while (platform::readLine(list, buffer)) {
        std::size_t length = std::strlen(buffer.data());
        while (length > 0 && static_cast<unsigned char>(buffer[length - 1]) < 0x20) --length;
        // The hash is taken from the widened text, while the table keeps the trimmed bytes as they
        // were read.
        const std::string_view bytes(buffer.data(), length);
        platform::widenNameListText(bytes, name);
        const NameHash hash = vrk::hashName(name);
        if (!keep(hash)) continue;
        // The offset is the text's size before the append that follows, so the record must be
        // pushed first.
        table.names.push_back({hash, static_cast<std::uint32_t>(length), table.text.size(), source});
        table.text.append(bytes);
    }
    // Names of earlier lists stand before the new ones in the vector, so the stable sort lets them
    // win. The bytes of a dropped name stay in the text, and the offsets of the others remain
    // valid.
    sortByHashKeepingFirst(table.names);
}

}  // namespace

WantedHashes wantedHashes(std::vector<NameHash> hashes) {
    WantedHashes wanted;
    vrk::sortDistinct(hashes);
    wanted.filter.assign((std::size_t{1} << kFilterBits) / 64, 0);
    for (NameHash hash : hashes) {
        const std::uint32_t bit = hash & ((1u << kFilterBits) - 1);
        wanted.filter[bit >> 6] |= std::uint64_t{1} << (bit & 63);
    }
    wanted.sorted = std::move(hashes);
    return wanted;
}

void readNameList(NameTable& table, platform::TextFile& list, std::u16string shownAs) {
    readLines(table, list, std::move(shownAs), [](NameHash) { return true; });
}

void readNameList(NameTable& table, platform::TextFile& list, const WantedHashes& wanted,
                  std::u16string shownAs) {
    // The flags set by earlier lists survive the resize, which is how a name found there shuts out
    // later ones. They go by position in the sorted hashes, so another set of wanted hashes would
    // make them point at the wrong ones.
    table.named.resize(wanted.sorted.size());
    readLines(table, list, std::move(shownAs), [&](NameHash hash) {
        const std::size_t position = wantedPosition(wanted, hash);
        if (position == kNotWanted || table.named[position]) return false;
        table.named[position] = true;
        return true;
    });
}

std::u16string widenOem(std::string_view text) {
    std::u16string name;
    platform::widenNameListText(text, name);
    return name;
}

std::optional<std::u16string> findName(const NameTable& table, NameHash hash) {
    if (const ListedName* name = findListed(table, hash)) return widenOem(bytesOf(table, *name));
    return std::nullopt;
}

std::u16string_view sourceOf(const NameTable& table, NameHash hash) {
    const ListedName* name = findListed(table, hash);
    if (!name || name->source >= table.sources.size()) return {};
    return table.sources[name->source];
}

std::u16string lookupName(const NameTable& table, NameHash hash) {
    if (auto name = findName(table, hash)) return std::move(*name);
    return vrk::formatHexName(hash);
}

std::map<NameHash, std::u16string> listedNames(const NameTable& table) {
    std::map<NameHash, std::u16string> names;
    for (const ListedName& name : table.names)
        names.emplace(name.hash, widenOem(bytesOf(table, name)));
    return names;
}

}  // namespace unpack
