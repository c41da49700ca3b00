#pragma once

// The program is built for the Windows GUI subsystem, so no console window opens
// beside it; started from a console, it still prints --help, --version and its
// start-up errors there.
namespace WindowsConsole {
// Points standard output and standard error at the console of the process that
// started this one, each unless it already leads somewhere (a file, a pipe).
void attachToParent();
}
