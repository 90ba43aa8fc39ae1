/*
 * Table-driven test of THostCallbacks::Check for ctParam conditions. Each case puts its stored
 * parameters into the run settings and builds callbacks over an empty project, a project store and
 * a log in the temp folder. It then expects Check to report whether the condition string matches.
 * The cases cover case differences in either direction, quoted and unquoted values, non-ASCII
 * bytes, mismatched or longer values, an absent name, and a leading colon.
 */
#include "app/HostCallbacks.h"
#include "support/SystemTools.h"
#include "support/Ui.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace krk;

namespace {

// Host stub whose only override answers false to EditorMode.
class TNoHost : public TArchiveHost {
public:
    bool EditorMode() const override { return false; }
};

struct TParamCase {
    const char* Name;
    std::vector<std::string> Parameters; // as stored: /PARAM upper-cased, the file as written
    std::string CheckString;             // as the executor passes it
    bool Expected;
};

// Lets gtest show a failing case by its name rather than as a dump of the struct's bytes.
void PrintTo(const TParamCase& c, std::ostream* os)
{
    *os << c.Name;
}

class ParamCheck : public ::testing::TestWithParam<TParamCase> {};

// One answer whichever way the value came: compared without regard to case.
TEST_P(ParamCheck, ComparesWithoutRegardToCase)
{
    InitSystemTools();
    const TParamCase& c = GetParam();
    TUpdateProject project;
    TNoHost host;
    TProjectStore zip(project, host);
    TRunSettings settings;
    settings.Parameters = c.Parameters;
    TRunLog log((std::filesystem::temp_directory_path() / "krk-param-check-").string());
    THostCallbacks callbacks(project, zip, settings, log);
    TpOrvFIBScript script;
    // The check string keeps the executor's trailing space and quotes. With stored WERSJA=2,
    // "WERSJA = '20' " must give false, so whole values are compared, not prefixes.
    EXPECT_EQ(callbacks.Check(script, ctParam, c.CheckString), c.Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ParamCheck,
    ::testing::Values(TParamCase{"command_line_value_upper_cased", {"WERSJA=A"}, "WERSJA = 'a' ", true},
                      TParamCase{"file_value_as_written", {"WERSJA=a"}, "WERSJA = 'a' ", true},
                      TParamCase{"script_value_upper_cased", {"WERSJA=a"}, "WERSJA = A ", true},
                      TParamCase{"polish_letters", {"KRAJ=\xB3\xF3\xBF"}, "KRAJ = '\xA3\xD3\xAF' ", true},
                      TParamCase{"another_value", {"WERSJA=2"}, "WERSJA = '3' ", false},
                      TParamCase{"longer_value", {"WERSJA=2"}, "WERSJA = '20' ", false},
                      TParamCase{"not_given", {"INNY=2"}, "WERSJA = '2' ", false},
                      TParamCase{"colon_and_quotes_removed", {"X=5"}, ":X='5' ", true}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace
