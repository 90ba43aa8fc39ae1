// The statement table through the executor and isql-fb on local
// databases, opened by the embedded engine.

#include "common/IsqlComparison.h"

namespace {

using krk::test::TCase;

class IsqlComparisonTest : public ::testing::TestWithParam<TCase> {
protected:
    krk::test::TTempFolder dir;
};

TEST_P(IsqlComparisonTest, LeavesTheDatabaseAsTheServersToolDoes)
{
    krk::test::TTarget local;
    local.Database = [this](const std::string& file) { return dir.File(file); };
    krk::test::CompareWithIsql(GetParam(), local);
}

INSTANTIATE_TEST_SUITE_P(Table, IsqlComparisonTest, ::testing::ValuesIn(krk::test::kCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
