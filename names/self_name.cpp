/*
 * Hashes the last path component of each string in an entry's data and compares it with that
 * entry's name hash, first bare and then with the extensions of its content type. The search stops
 * at the first match, so a call appends at most one name. It returns the number of hashes
 * compared.
 */
#include "names/self_name.h"

#include <algorithm>

#include "names/hash_steps.h"
#include "names/reference.h"

namespace names {

namespace {

// Names longer than this are not words an entry would hold as its name.
constexpr std::size_t kMaxSelfNameUnits = 64;

bool isNameUnit(char16_t unit) { return unit > 0x20 && unit != u'/' && unit != 0x7F; }

// Counts in tried each hash compared: a bare name and three extensions that all miss add 4.
void tryName(std::u16string_view name, std::uint32_t entry, vrk::NameHash nameHash,
             const content::ContentType* type, std::vector<SelfName>& found,
             std::uint64_t& tried) {
    if (name.empty() || name.size() > kMaxSelfNameUnits ||
        !std::all_of(name.begin(), name.end(), isNameUnit) || name == u"." || name == u"..")
        return;
    const std::uint32_t state = continueHash(kHashStart, name);
    ++tried;
    // A bare match whose extension contradicts the type is dropped, as the next test then returns.
    if (finishHash(state) == nameHash && !extensionContradicts(type, name)) {
        found.push_back({entry, std::u16string(name)});
        return;
    }
    if (!type || !extensionOf(name).empty()) return;
    for (const std::string_view extension : type->extensions) {
        // Resumes from the unfinished state of the bare name, so the name is hashed once for all
        // extensions.
        std::uint32_t withExtension = stepHash(state, u'.');
        for (const char unit : extension) withExtension = stepHash(withExtension, char16_t(unit));
        ++tried;
        if (finishHash(withExtension) != nameHash) continue;
        std::u16string text(name);
        text.push_back(u'.');
        text.append(extension.begin(), extension.end());
        found.push_back({entry, std::move(text)});
        return;
    }
}

}  // namespace

std::uint64_t findSelfNames(std::u16string_view units, std::span<const CountedString> strings,
                            std::uint32_t entry, vrk::NameHash nameHash,
                            const content::ContentType* type, std::vector<SelfName>& found) {
    std::uint64_t tried = 0;
    // found may already hold other entries' names, so a match shows as growth, not as non-empty.
    const std::size_t before = found.size();
    for (const CountedString& string : strings) {
        std::u16string_view text = units.substr(string.offset, string.length);
        while (!text.empty() && text.back() == u'/') text.remove_suffix(1);
        const std::size_t slash = text.rfind(u'/');
        tryName(slash == std::u16string_view::npos ? text : text.substr(slash + 1), entry,
                nameHash, type, found, tried);
        // One name is enough: the first found is the one its data hold first.
        if (found.size() != before) break;
    }
    return tried;
}

content::ExtensionFit extensionFitOf(const content::ContentType* type, std::u16string_view text) {
    const std::u16string_view extension = extensionOf(text);
    if (!type || extension.empty()) return content::ExtensionFit::Neutral;
    std::string ascii = ".";
    for (const char16_t unit : extension) {
        // Must come before the cast, which would cut 0x170 to 0x70, 'p'.
        if (unit >= 0x80) return content::ExtensionFit::Neutral;
        ascii.push_back(static_cast<char>(unit));
    }
    return content::extensionFit(type, ascii);
}

}  // namespace names
