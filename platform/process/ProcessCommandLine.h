#pragma once
// The command line the process was started with, as one text that the option
// parser (blanks, tabs and line ends between tokens; a token in double quotes
// keeps its blanks) splits back into the same arguments.
#include <string>
#include <vector>

namespace Ro3 {

class ProcessCommandLine {
public:
    // The running process's arguments, the program's path first, joined with Join.
    static std::string Get();
    // The running process's arguments as the system keeps them.
    static std::vector<std::string> GetArguments();
    // The arguments joined by single blanks, each written with Quote.
    static std::string Join(const std::vector<std::string>& arguments);
    // An argument that is empty, holds a blank, tab or line end, or begins with
    // a double quote is written in double quotes; any other stays as it is.
    static std::string Quote(const std::string& argument);
};

} // namespace Ro3
