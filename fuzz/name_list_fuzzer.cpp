// Fuzz target: names.txt read from its bytes through the code the unpacker
// reads it with (platform::textFromBytes, then unpack::readNameList:
// text mode, 255-byte pieces, trimming, the code page), then looked up.
//
// Checked: every stored name hashes to its key, holds no NUL, LF or 0x1A,
// does not end in a unit below 0x20, and is the conversion of at most 255
// bytes that occur in the text as read; lookupName gives the stored name for
// a listed hash and the lowercase hex name for any other; the list reads the
// same with CR LF as with LF, without whatever follows a 0x1A, and twice
// over as once (the first name for a hash wins); and the code page gives
// every byte string back unchanged (the POSIX stand-in, which the fuzz
// build uses).
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "format/vrk_format.h"
#include "fuzz/fuzz_check.h"
#include "platform/name_codec.h"
#include "platform/platform.h"
#include "platform/text_mode.h"
#include "unpack/name_list.h"

namespace {

using fuzz::require;
using vrk::NameHash;
using unpack::NameTable;

NameTable tableOf(std::string bytes) {
    NameTable table;
    platform::TextFile list = platform::textFromBytes(std::move(bytes));
    unpack::readNameList(table, list);
    return table;
}

using Listed = std::map<NameHash, std::u16string>;

Listed listedOf(std::string bytes) { return unpack::listedNames(tableOf(std::move(bytes))); }

void checkStoredName(NameHash hash, const std::u16string& name, std::string_view text) {
    require(vrk::hashName(name) == hash, "a stored name hashes to its key", name);
    for (char16_t unit : name)
        require(unit != u'\0' && unit != u'\n' && unit != 0x1A,
                "a stored name holds no NUL, LF or 0x1A", name);
    require(name.empty() || name.back() >= 0x20, "a stored name ends in no control unit", name);
    const std::string bytes = platform::encodeName(name);
    require(bytes.size() < platform::kLineBufferBytes, "a stored name is one 255-byte piece", name);
    require(text.find(bytes) != std::string_view::npos, "a stored name comes from the text", name);
}

void checkLookups(const NameTable& table, const Listed& listed, std::string_view raw) {
    auto checkUnlisted = [&](NameHash hash) {
        if (listed.contains(hash)) return;
        require(fuzz::isHexNameOf(unpack::lookupName(table, hash), hash),
                "an unlisted hash looks up as its hex name", unpack::lookupName(table, hash));
    };
    for (const auto& [hash, name] : listed) {
        require(unpack::lookupName(table, hash) == name, "a listed hash looks up its name",
                name);
        checkUnlisted(hash + 1);
    }
    NameHash fromInput = 0;
    for (std::size_t i = 0; i < raw.size() && i < 4; ++i)
        fromInput = fromInput << 8 | static_cast<unsigned char>(raw[i]);
    checkUnlisted(fromInput);
}

std::string replaceAll(std::string_view text, std::string_view from, std::string_view to) {
    std::string out;
    for (std::size_t start = 0;;) {
        const std::size_t found = text.find(from, start);
        out.append(text.substr(start, found - start));
        if (found == std::string_view::npos) return out;
        out.append(to);
        start = found + from.size();
    }
}

void checkEquivalentLists(const Listed& table, const std::string& raw) {
    // Only where the LF form holds no CR LF of its own: text mode drops one
    // CR before an LF, so "\r\r\n" reads as "\r\n", not as "\n", and a CR
    // that stays counts toward the 255-byte piece.
    const std::string lf = replaceAll(raw, "\r\n", "\n");
    if (lf != raw && lf.find("\r\n") == std::string::npos)
        require(listedOf(lf) == table, "CR LF reads as LF");
    if (const std::size_t end = raw.find('\x1A'); end != std::string::npos) {
        require(listedOf(raw.substr(0, end)) == table, "0x1A ends the list");
    } else if (!raw.empty() && raw.back() == '\n') {
        require(listedOf(raw + raw) == table, "a list read twice over is the list");
    }
}

// Reading only wanted hashes, as the unpacker does, keeps exactly the
// names a full read gives for them. Every other listed hash is wanted, plus
// hashes that share the filter's bits without being listed.
void checkWantedOnly(const Listed& listed, const std::string& raw) {
    std::vector<NameHash> hashes;
    Listed expected;
    bool take = true;
    for (const auto& [hash, name] : listed) {
        if (take) {
            hashes.push_back(hash);
            expected.emplace(hash, name);
        }
        hashes.push_back(hash ^ 0x80000000u);  // same low bits, usually unlisted
        take = !take;
    }
    for (const NameHash hash : hashes)
        if (listed.contains(hash)) expected.emplace(hash, listed.at(hash));
    NameTable filtered;
    platform::TextFile list = platform::textFromBytes(raw);
    unpack::readNameList(filtered, list, unpack::wantedHashes(hashes));
    require(unpack::listedNames(filtered) == expected,
            "a read of the wanted hashes keeps just their names");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string raw(reinterpret_cast<const char*>(data), size);
    const NameTable table = tableOf(raw);
    const Listed listed = unpack::listedNames(table);

    const std::string text = platform::translateTextMode(raw);
    for (const auto& [hash, name] : listed) checkStoredName(hash, name, text);
    checkLookups(table, listed, raw);
    checkEquivalentLists(listed, raw);
    checkWantedOnly(listed, raw);
    require(platform::encodeName(unpack::widenOem(raw)) == raw,
            "the code page gives every byte string back");
    return 0;
}
