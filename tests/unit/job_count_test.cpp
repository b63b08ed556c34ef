// The count of jobs the user gives: decimal digits only, whatever leading
// zeros they have, 0 for one per processor, and nothing outside 0..256.
#include <gtest/gtest.h>

#include <optional>
#include <string_view>

#include "parallel/job_count.h"

namespace {

TEST(JobCount, ReadsDecimalDigitsAlone) {
    struct Case {
        std::string_view text;
        unsigned processors;
        std::optional<unsigned> count;
    };
    const Case cases[] = {
        {"1", 8, 1},
        {"4", 8, 4},
        {"256", 8, 256},
        // Leading zeros are decimal too: not octal 8, and 08 is no error.
        {"010", 8, 10},
        {"08", 8, 8},
        {"0009", 2, 9},
        // 0 stands for one job per processor, within the most a run uses.
        {"0", 8, 8},
        {"00", 3, 3},
        {"0", 1000, 256},
        {"257", 8, std::nullopt},
        {"4294967296", 8, std::nullopt},
        {"", 8, std::nullopt},
        {"-1", 8, std::nullopt},
        {"+4", 8, std::nullopt},
        {"0x10", 8, std::nullopt},
        {" 4", 8, std::nullopt},
        {"4 ", 8, std::nullopt},
        {"4k", 8, std::nullopt},
        {"1.5", 8, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parallel::jobCountOf(c.text, c.processors), c.count) << "'" << c.text << "'";
}

TEST(JobCount, DefaultIsOnePerProcessorWithinTheMost) {
    EXPECT_EQ(parallel::defaultJobCount(1), 1u);
    EXPECT_EQ(parallel::defaultJobCount(12), 12u);
    EXPECT_EQ(parallel::defaultJobCount(1000), parallel::kMostJobs);
}

}  // namespace
