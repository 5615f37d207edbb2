// SPDX-License-Identifier: GPL-3.0-or-later
// Where the window's program lies: beside the running one.
#pragma once

#include <string>

inline constexpr const char* windowProgramName = "skinbridge-window";

// The window's program in the folder of the running executable (as the
// system knows it, whatever `argv0` says); the folder of `argv0` where the
// system does not tell.
std::string windowProgramBeside(const char* argv0);
