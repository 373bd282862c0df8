#pragma once

namespace batchconv {

/** Runs the program: the window on the program's arguments, until it closes; the exit status. */
int runApplication(int argc, char *argv[]);

} // namespace batchconv
