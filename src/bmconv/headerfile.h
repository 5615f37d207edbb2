// SPDX-License-Identifier: GPL-3.0-or-later
// The -h header: a C++ enum naming each bitmap of the file by its position.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace bmconv {

// "dir/My_Header.MBG" -> "My_header": no folder ('/' or '\'), no last
// extension, first letter upper case and the rest lower case.
std::string enumBaseName(std::string_view path);

// The header text for `headerName` (as given on the command line) and the
// source file names (options removed), in order.
std::string makeHeaderText(std::string_view headerName, const std::vector<std::string>& sourceNames);

}  // namespace bmconv
