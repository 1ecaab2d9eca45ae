// A GoogleTest program whose cases pass or skip as its first argument says
// ("pass-and-skip" or "skip-only"), for the check of how skips are reported.
#include <gtest/gtest.h>

#include <string>

namespace {
std::string g_mode;
}

TEST(Sample, Passes)
{
    if (g_mode == "skip-only") GTEST_SKIP() << "nothing to pass in this mode";
    EXPECT_EQ(1 + 1, 2);
}

TEST(Sample, Skips)
{
    GTEST_SKIP() << "the reason of the skip";
}

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    g_mode = argc > 1 ? argv[1] : "";
    return RUN_ALL_TESTS();
}
