// The window reads ahead only while entries come in the order of their
// data: picking a few entries reads their bytes, not a window each.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/workspace.h"
#include "unpack/archive_window.h"

namespace {

TEST(ArchiveWindow, ReadsAheadOnlyForDataThatFollowOneAnother) {
    e2e::Workspace ws;
    std::string bytes(3 << 20, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 31 + i / 977);
    ws.write("archive", bytes);
    const std::u8string name = ws.path("archive").generic_u8string();
    auto file = platform::openForRead(std::u16string(name.begin(), name.end()));
    ASSERT_TRUE(file.ok());

    constexpr std::size_t kWindow = 1 << 20;
    unpack::ArchiveWindow window{std::vector<std::byte>(kWindow)};
    struct Step {
        std::uint64_t offset;
        std::size_t size;
        std::size_t filledAfter;  // what the window holds afterwards
    };
    const Step steps[] = {
        {100, 10, 10},              // out of order: only its bytes
        {110, 20, kWindow},         // follows it: a whole window
        {130, 5, kWindow},          // inside the window: no read
        {2'000'000, 7, 7},          // a jump: only its bytes again
        {(3 << 20) - 4, 4, 4},      // the archive's last bytes
        {(3 << 20) - 2, 1, 4},      // inside again
    };
    for (const auto& step : steps) {
        auto got = unpack::windowBytes(window, file.value(), step.offset, step.size);
        ASSERT_TRUE(got.ok());
        const std::string_view data(reinterpret_cast<const char*>(got.value().data()),
                                    got.value().size());
        EXPECT_EQ(data, std::string_view(bytes).substr(step.offset, step.size)) << step.offset;
        EXPECT_EQ(window.filled, step.filledAfter) << step.offset;
    }
    platform::closeFile(file.value());
}

// A thread that takes a few entries reads their bytes in one read, and not
// the next thread's.
TEST(ArchiveWindow, ReadsAheadNoFurtherThanTheRunItExpects) {
    e2e::Workspace ws;
    std::string bytes(1 << 16, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 13 + i / 251);
    ws.write("archive", bytes);
    const std::u8string name = ws.path("archive").generic_u8string();
    auto file = platform::openForRead(std::u16string(name.begin(), name.end()));
    ASSERT_TRUE(file.ok());

    unpack::ArchiveWindow window{std::vector<std::byte>(1 << 12)};
    unpack::expectRun(window, 1000, 1300);
    struct Step {
        std::uint64_t offset;
        std::size_t size;
        std::size_t filledAfter;
    };
    const Step steps[] = {
        {1000, 100, 300},  // the first reads the whole run
        {1100, 200, 300},  // inside it: no read
        {1300, 10, 10},    // past the run: only its bytes, though it follows
    };
    for (const auto& step : steps) {
        auto got = unpack::windowBytes(window, file.value(), step.offset, step.size);
        ASSERT_TRUE(got.ok());
        const std::string_view data(reinterpret_cast<const char*>(got.value().data()),
                                    got.value().size());
        EXPECT_EQ(data, std::string_view(bytes).substr(step.offset, step.size)) << step.offset;
        EXPECT_EQ(window.filled, step.filledAfter) << step.offset;
    }
    platform::closeFile(file.value());
}

}  // namespace
