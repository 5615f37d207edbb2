// SPDX-License-Identifier: GPL-3.0-or-later
// Command files: a whole command line kept in a text file, one or more
// arguments per line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bmconv {

// Splits a command file into arguments. "//" starts a comment up to the next
// CR or LF, wherever it occurs; Ctrl-Z counts as a blank. Space, TAB, CR, LF
// and Ctrl-Z separate arguments; there is no quoting. The last argument counts
// even when the file ends without a line break. Stops after `maxTokens`
// arguments and one more, so a caller sees there were too many without a
// few MB of one-letter names taking hundreds of MB.
std::vector<std::string> tokenizeCommandFile(std::string_view text, std::size_t maxTokens = SIZE_MAX);

}  // namespace bmconv
