#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "format/vrk_format.h"
#include "names/hash_steps.h"

namespace {

using names::continueHash;
using names::finishHash;
using names::kHashStart;

// The search joins texts by continuing a hash and meets in the middle by
// undoing steps; both must agree with hashName exactly.
TEST(HashSteps, ContinuingAndUndoingAgreeWithHashName) {
    const std::u16string texts[] = {u"",       u"a",           u"/Data/Maps", u"level01.BIN",
                                    u"\u00E9t\u00E9", u"/i3i",  u"zzzzzzzzzzzzzzzzzzzz"};
    for (const std::u16string& text : texts) {
        EXPECT_EQ(finishHash(continueHash(kHashStart, text)), vrk::hashName(text));
        for (std::size_t split = 0; split <= text.size(); ++split) {
            const std::u16string_view head = std::u16string_view(text).substr(0, split);
            const std::u16string_view tail = std::u16string_view(text).substr(split);
            // state(head + tail) = state(head) * 33^|tail| + H0(tail)
            EXPECT_EQ(continueHash(continueHash(kHashStart, head), tail),
                      continueHash(kHashStart, head) * names::powerOf33(tail.size()) +
                          continueHash(0, tail));
            std::uint32_t state = continueHash(kHashStart, text);
            for (std::size_t i = text.size(); i > split; --i) state = names::undoStep(state, text[i - 1]);
            EXPECT_EQ(state, continueHash(kHashStart, head));
        }
    }
}

}  // namespace
