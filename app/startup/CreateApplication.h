#pragma once
// The application object of the program: made by the function
// "createApplication" that the program itself exports (it is linked with its
// symbols exported), so the shell needs to know nothing of the game.
#include <string>

namespace Ro3 {

class Application;
class CommandLineOptions;

// The exported function's type.
using CreateApplicationFunction = Application* (*)(CommandLineOptions* options);

// The program's application for the options, or null (logged) when the
// program exports no such function or the function gives none.
Application* CreateApplication(const std::wstring& executableName, CommandLineOptions* options);

} // namespace Ro3
