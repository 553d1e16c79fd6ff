#pragma once

#include <string>

// An X display name (":N") where no server of this machine runs: nothing listens at its socket,
// in the file system or the abstract namespace, and no server holds its lock file. Numbers far
// above those that servers picking a free number take first. Empty when none was found.
std::string unusedDisplay();
