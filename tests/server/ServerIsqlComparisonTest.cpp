// The statement table through the executor and isql-fb on databases of a
// private server: every statement that runs on a local database runs the
// same way through a server.

#include "FirebirdServer.h"

#include "common/IsqlComparison.h"

using namespace krk_e2e;

namespace {

using krk::test::TCase;

class ServerIsqlComparison : public TServerSuite<::testing::TestWithParam<TCase>> {};

TEST_P(ServerIsqlComparison, LeavesTheDatabaseAsTheServersToolDoes)
{
    krk::test::TTarget remote;
    remote.Database = [](const std::string& file) { return server->Remote(file); };
    remote.User = "SYSDBA";
    remote.Password = TFirebirdServer::Password;
    remote.IsqlOptions = "-user SYSDBA -password " + std::string(TFirebirdServer::Password);
    krk::test::CompareWithIsql(GetParam(), remote);
}

INSTANTIATE_TEST_SUITE_P(Table, ServerIsqlComparison, ::testing::ValuesIn(krk::test::kCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
