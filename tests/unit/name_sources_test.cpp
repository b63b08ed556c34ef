/*
 * Checks that pathBeside swaps the last component of a path for another name and keeps the
 * directory and its separators as written.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"
#include "unpack/name_sources.h"

namespace {

TEST(PathBeside, ReplacesTheLastComponent) {
    struct Case {
        std::u16string file, beside;
    };
    // The cut is at the last separator, not at a dot: "a.b/c" keeps "a.b/". Without a separator
    // only the new name remains.
    const Case cases[] = {
        {u"game.vrk", u"names.txt"},
        {u"maps/game.vrk", u"maps/names.txt"},
        {u"/abs/dir/game.vrk", u"/abs/dir/names.txt"},
        {u"/game.vrk", u"/names.txt"},
        {u"a.b/c", u"a.b/names.txt"},
#ifdef _WIN32
        {u"maps\\game.vrk", u"maps\\names.txt"},
        {u"C:\\x/y\\game.vrk", u"C:\\x/y\\names.txt"},
#else
        {u"maps\\game.vrk", u"names.txt"},  // a backslash is part of a POSIX name
#endif
    };
    for (const auto& c : cases)
        EXPECT_EQ(unpack::pathBeside(c.file, u"names.txt"), c.beside)
            << platform::displayText(c.file);
}

}  // namespace
