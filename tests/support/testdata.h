// SPDX-License-Identifier: GPL-3.0-or-later
// Where the tests' own data lives: tests/data, or the folder SKINBRIDGE_TEST_DATA
// named at configure time. Data that is missing fails the test that reads it.
#pragma once

#include <filesystem>
#include <string>

namespace testdata {

inline std::filesystem::path root() { return SKINBRIDGE_TEST_DATA; }
inline std::filesystem::path vectors() { return root() / "vectors"; }
inline std::filesystem::path fixtures(const std::string& folder) { return root() / "fixtures" / folder; }

}  // namespace testdata
