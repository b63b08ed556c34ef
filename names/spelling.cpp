#include "names/spelling.h"

#include <algorithm>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "names/candidates.h"

namespace names {

namespace {

struct Spelling {
    std::u16string text;
    std::uint32_t inPaths = 0;
    std::uint32_t anywhere = 0;
};

// Spellings by the component in lower case; only of the components of
// the names being spelled.
using Spellings = std::unordered_map<std::u16string, std::vector<Spelling>>;

void count(Spellings& spellings, std::u16string_view text, std::uint32_t occurrences,
           bool inPath) {
    const auto found = spellings.find(lowerAscii(text));
    if (found == spellings.end()) return;
    auto& forms = found->second;
    auto form = std::find_if(forms.begin(), forms.end(),
                             [&](const Spelling& spelling) { return spelling.text == text; });
    if (form == forms.end()) form = forms.insert(forms.end(), {std::u16string(text), 0, 0});
    form->anywhere += occurrences;
    form->inPaths += inPath ? occurrences : 0;
}

// A component counts for itself; one with an extension also for its stem
// and for its extension (as ".ext"), so that a name found with an
// extension added is spelled by its parts.
void countAll(Spellings& spellings, const StringIndex& index, const StringStore& store,
              const std::set<std::u16string>& extensions) {
    for (std::size_t string = 0; string < index.strings.size(); ++string) {
        const auto& components = index.strings[string].components;
        const std::uint32_t occurrences = store.strings[string].occurrences;
        for (const std::u16string_view component : components) {
            std::u16string_view extension = extensionOf(component);
            if (!extension.empty() && !extensions.contains(lowerAscii(extension))) extension = {};
            count(spellings, component, occurrences, components.size() > 1 || !extension.empty());
            if (extension.empty()) continue;
            const std::size_t dot = component.size() - extension.size() - 1;
            count(spellings, component.substr(0, dot), occurrences, true);
            count(spellings, component.substr(dot), occurrences, true);
        }
    }
}

bool seen(const Spellings& spellings, const std::u16string& lower) {
    const auto found = spellings.find(lower);
    return found != spellings.end() && !found->second.empty();
}

std::u16string spell(const Spellings& spellings, const std::u16string& lower) {
    if (!seen(spellings, lower)) return lower;
    const auto& forms = spellings.at(lower);
    // Of equals, the text that sorts first, so that the choice does not
    // depend on the order strings came in.
    return std::max_element(forms.begin(), forms.end(),
                            [](const Spelling& a, const Spelling& b) {
                                return std::tie(a.inPaths, a.anywhere, b.text) <
                                       std::tie(b.inPaths, b.anywhere, a.text);
                            })
        ->text;
}

// The lower-case components of a directory text.
std::vector<std::u16string> componentsOf(const std::u16string& lower) {
    std::vector<std::u16string> components;
    for (std::size_t start = 1; start < lower.size();) {
        std::size_t end = lower.find(u'/', start);
        if (end == std::u16string::npos) end = lower.size();
        components.push_back(lower.substr(start, end - start));
        start = end + 1;
    }
    return components;
}

// Where a file name's extension starts, or npos.
std::size_t extensionDot(const std::u16string& lower) {
    const std::u16string_view extension = extensionOf(lower);
    return extension.empty() ? std::u16string::npos : lower.size() - extension.size() - 1;
}

// The lower-case components of the names, as keys to count spellings of.
void addComponents(Spellings& spellings, std::span<const FoundName> names) {
    for (const FoundName& name : names) {
        const std::u16string lower = lowerAscii(name.text);
        if (name.role == NameRole::Directory) {
            for (const std::u16string& component : componentsOf(lower)) spellings[component];
            continue;
        }
        spellings[lower];
        if (const std::size_t dot = extensionDot(lower); dot != std::u16string::npos) {
            spellings[lower.substr(0, dot)];
            spellings[lower.substr(dot)];
        }
    }
}

void respell(const Spellings& spellings, std::span<FoundName> names) {
    for (FoundName& name : names) {
        const std::u16string lower = lowerAscii(name.text);
        if (name.role == NameRole::Directory) {
            name.text.clear();
            for (const std::u16string& component : componentsOf(lower))
                name.text += u'/' + spell(spellings, component);
            continue;
        }
        const std::size_t dot = extensionDot(lower);
        if (seen(spellings, lower) || dot == std::u16string::npos)
            name.text = spell(spellings, lower);
        else
            name.text = spell(spellings, lower.substr(0, dot)) + spell(spellings, lower.substr(dot));
    }
}

}  // namespace

void spellNames(std::span<FoundName> names, std::span<FoundName> moreNames,
                const StringIndex& index, const StringStore& store,
                const std::set<std::u16string>& extensions) {
    // The components of both, counted in one pass over the strings: a
    // component's spellings do not depend on which others are counted.
    Spellings spellings;
    addComponents(spellings, names);
    addComponents(spellings, moreNames);
    countAll(spellings, index, store, extensions);
    respell(spellings, names);
    respell(spellings, moreNames);
}

}  // namespace names
