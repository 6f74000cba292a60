// The failure table: the committed header is what the generator writes, and
// every row is a distinct, negative, host-visible failure.
#include <cstdlib>
#include <set>
#include <tuple>

#include "db_test_util.hpp"

using namespace dbtest;

namespace {

// The database sources, found from the absolute path of the test data
// (<root>/tests/database/data): __FILE__ is relative when a compiler launcher
// rewrites the paths it is given.
std::string SourceDir() {
    std::string root = ZEL_TEST_DATA_DIR;
    for (int up = 0; up < 3; ++up) root = root.substr(0, root.rfind('/'));
    return root + "/src/database";
}

TEST(FailureTable, HeaderIsWhatTheGeneratorWrites) {
    if (!FileExists("/usr/bin/python3")) GTEST_SKIP() << "no /usr/bin/python3";
    const std::string dir = SourceDir();
    const std::string fresh = TempPath("bt_messages.hpp");
    const std::string command = "cd '" + dir + "' && /usr/bin/python3 gen_messages.py '" + fresh + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::vector<uint8_t> committed = ReadFile(dir + "/bt_messages.hpp");
    ASSERT_FALSE(committed.empty());
    EXPECT_TRUE(ReadFile(fresh) == committed) << "run gen_messages.py in src/database";
}

TEST(FailureTable, RowsAreDistinctNegativeFailures) {
    std::set<std::tuple<int32_t, std::string, int32_t>> seen;
    for (const BtFailure* row : kFailureTable) {
        EXPECT_LT(row->code, 0) << row->source << ":" << row->line;
        EXPECT_GT(row->line, 0);
        EXPECT_TRUE(seen.emplace(row->code, row->source, row->line).second)
            << "two rows are " << row->code << " " << row->source << ":" << row->line;
    }
}

}  // namespace
