#pragma once

namespace valdrin::shell {

// The whole run of the program Valdrin: command line, single instance, splash and login, main window,
// message loop, closing. Returns the process's exit code.
int runProgram(int argc, char* argv[]);

} // namespace valdrin::shell
