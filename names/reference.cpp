/*
 * Splits a path-like string at '/' into components and takes file names apart into stem and
 * extension. parseReference is appendComponents on a fresh array, and both rely on extensionOf,
 * through withoutModifiers, to decide whether a '~' ends the name. Apart from joinedDirectory, the
 * functions return views into the text given, which must outlive them.
 */
#include "names/reference.h"

#include "names/path_chars.h"

namespace names {

namespace {

// A file name with what a program appends to it after a '~' ("unit.png~RC(a>b)",
// an image and the changes to make to it): the name up to the '~'.
std::u16string_view withoutModifiers(std::u16string_view component);

}  // namespace

bool appendComponents(std::u16string_view text, std::vector<std::u16string_view>& components) {
    const std::size_t own = components.size();
    bool lastIsName = false;
    // The <= lets a text ending in '/' give one last empty component, which makes the result
    // false: "a/b/" yields a and b, with no file name.
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t end = text.find(u'/', start);
        if (end == std::u16string_view::npos) end = text.size();
        std::u16string_view component = text.substr(start, end - start);
        if (end == text.size()) component = withoutModifiers(component);
        lastIsName = !component.empty() && component != u"." && component != u"..";
        // Drops only what this call appended: "x/../y/z" leaves y and z, and components of earlier
        // strings stay.
        if (component == u"..")
            components.resize(own);
        else if (lastIsName)
            components.push_back(component);
        start = end + 1;
    }
    return lastIsName;
}

Reference parseReference(std::u16string_view text) {
    Reference reference;
    reference.endsWithFile = appendComponents(text, reference.components);
    return reference;
}

// Needs last <= components.size(); an empty range gives an empty string, not "/".
std::u16string joinedDirectory(std::span<const std::u16string_view> components, std::size_t first,
                               std::size_t last) {
    std::u16string joined;
    for (std::size_t i = first; i < last; ++i) {
        joined.push_back(u'/');
        joined.append(components[i]);
    }
    return joined;
}

namespace {

// One to eight letters or digits, or empty.
std::u16string_view extensionText(std::u16string_view extension) {
    if (extension.empty() || extension.size() > 8) return {};
    for (const char16_t unit : extension)
        if (!(isAsciiLetter(unit) || (unit >= u'0' && unit <= u'9')))
            return {};
    return extension;
}

std::u16string_view withoutModifiers(std::u16string_view component) {
    const std::size_t tilde = component.find(u'~');
    if (tilde == std::u16string_view::npos || tilde == 0) return component;
    const std::u16string_view name = component.substr(0, tilde);
    // The cut is made only if an extension stands before the '~', so "unit.png~RC" becomes
    // "unit.png" while "PROGRA~1" stays whole.
    return extensionOf(name).empty() ? component : name;
}

}  // namespace

std::u16string_view extensionOf(std::u16string_view fileName) {
    // Only the last dot counts: "a.tar.gz" gives "gz". A dot at the front or the end gives no
    // extension.
    const std::size_t dot = fileName.rfind(u'.');
    if (dot == std::u16string_view::npos || dot == 0) return {};
    return extensionText(fileName.substr(dot + 1));
}

std::u16string_view stemOf(std::u16string_view fileName) {
    const std::u16string_view extension = extensionOf(fileName);
    // The 1 is the dot. A name such as "notes.", whose dot starts no valid extension, is returned
    // whole, dot included.
    return extension.empty() ? fileName
                             : fileName.substr(0, fileName.size() - extension.size() - 1);
}

std::u16string_view bareExtensionOf(std::u16string_view component) {
    // The second character must exist, and extensionText refuses further dots, so ".", ".." and
    // ".tar.gz" all give empty.
    if (component.size() < 2 || component.front() != u'.') return {};
    return extensionText(component.substr(1));
}

}  // namespace names
