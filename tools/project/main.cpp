// krokownik-project: projects as folders of text files for version control,
// and checks and plans of a project without a database.

#include "ProjectFolder.h"
#include "ProjectTool.h"

#include <iostream>

int main(int argc, char** argv)
{
    std::ios::sync_with_stdio(false);
    krk::projecttool::RemoveTemporariesOnSignals();
    std::vector<std::string> args(argv + 1, argv + argc);
    int code = krk::projecttool::RunTool(args, std::cout, std::cerr);
    std::cout.flush();
    return code;
}
