#pragma once
// A program's arguments as UTF-8, its name first.
#include <string>
#include <vector>

std::vector<std::string> ProgramArguments(int argc, char** argv);
