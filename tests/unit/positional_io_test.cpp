// Reads, writes and copies at offsets: threads working on different parts
// of one file at once leave exactly the bytes each meant, through the
// kernel's copy and through the buffer alike.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "tests/e2e/workspace.h"

namespace {

using e2e::widePath;

TEST(PositionalIo, ThreadsWriteAndCopyIntoPartsOfOneFile) {
    e2e::Workspace ws;
    constexpr std::size_t kPart = 3 << 20;  // past the scratch buffer: the kernel's copy
    constexpr int kParts = 6;
    std::string source(kPart * kParts, '\0');
    for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<char>(i * 131 % 253);
    ws.write("source.bin", source);

    auto from = platform::openForRead(widePath(ws.path("source.bin")));
    auto to = platform::createNew(widePath(ws.path("copy.bin")));
    ASSERT_TRUE(from && to);
    // The parts are written out of order: part p goes to place kParts - 1 - p.
    std::vector<std::thread> threads;
    std::vector<bool> done(kParts, false);
    for (int p = 0; p < kParts; ++p) {
        threads.emplace_back([&, p] {
            const std::uint64_t fromOffset = std::uint64_t{kPart} * p;
            const std::uint64_t toOffset = std::uint64_t{kPart} * (kParts - 1 - p);
            std::vector<std::byte> scratch(1 << 20);
            if (p % 3 == 0) {
                // Read whole, then written at the offset.
                std::vector<std::byte> bytes(kPart);
                auto got = platform::readAt(from.value(), fromOffset, bytes);
                done[p] = got && got.value() == kPart &&
                          platform::writeAt(to.value(), toOffset, bytes).ok();
            } else {
                // Through the kernel, or through the scratch for a small one.
                const std::uint64_t length = p % 3 == 1 ? kPart : scratch.size();
                auto copied = platform::copyRangeAt(from.value(), fromOffset, length, to.value(),
                                                    toOffset, scratch);
                bool whole = copied && copied.value() == length;
                if (whole && length < kPart) {
                    copied = platform::copyRangeAt(from.value(), fromOffset + length, kPart - length,
                                                   to.value(), toOffset + length, scratch);
                    whole = copied && copied.value() == kPart - length;
                }
                done[p] = whole;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    ASSERT_TRUE(platform::closeFile(to.value()));
    platform::closeFile(from.value());
    for (int p = 0; p < kParts; ++p) EXPECT_TRUE(done[p]) << p;

    std::string expected;
    for (int place = 0; place < kParts; ++place)
        expected += source.substr(std::size_t{kPart} * (kParts - 1 - place), kPart);
    EXPECT_TRUE(ws.read("copy.bin") == expected);
}

}  // namespace
