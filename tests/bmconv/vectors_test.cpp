// SPDX-License-Identifier: GPL-3.0-or-later
// The reference converter's own outputs are the judge: every command of the
// vectors' README gives the same bytes, and the transcripts the same lines.
#include "workspace.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using namespace bmconvtest;

struct VectorRow {
    std::string file;     // what the command made, relative to the vectors folder
    std::string command;  // "bmconv ..." as run in the vectors folder
};

std::string unquote(std::string cell)
{
    const auto first = cell.find('`');
    const auto last = cell.rfind('`');
    if (first == std::string::npos || last <= first)
        return {};
    return cell.substr(first + 1, last - first - 1);
}

std::vector<std::string> cells(const std::string& line)
{
    std::vector<std::string> parts;
    std::size_t at = 1;
    while (at < line.size()) {
        const std::size_t bar = line.find(" | ", at);
        parts.push_back(line.substr(at, bar == std::string::npos ? std::string::npos : bar - at));
        if (bar == std::string::npos)
            break;
        at = bar + 3;
    }
    return parts;
}

// Every row of the README's file table made by a bmconv command.
std::vector<VectorRow> readmeRows()
{
    std::vector<VectorRow> rows;
    std::ifstream in(vectorsDir() / "README.md");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("| `", 0) != 0 || line.find("transcripts/") != std::string::npos)
            continue;
        const auto parts = cells(line);
        if (parts.size() < 3)
            continue;
        const std::string command = unquote(parts[1]);
        if (command.rfind("bmconv ", 0) == 0)
            rows.push_back({unquote(parts[0]), command});
    }
    return rows;
}

std::vector<std::string> argumentsOf(const std::string& command)
{
    auto words = splitCommand(command);
    words.erase(words.begin());  // "bmconv"
    return words;
}

// Lays out a workspace as the vectors folder looked: the inputs readable, the
// output folders empty, and the one existing file the command reads linked in.
void prepare(const Workspace& work, const std::vector<std::string>& args)
{
    work.linkData("in", vectorsDir());
    for (const char* folder : {"mbm", "unpacked", "multi"})
        work.makeDir(folder);
    if (args.size() == 1)
        work.linkData(args[0], vectorsDir());  // a command file
    if (args.size() >= 2 && args[0] == "-u")
        work.linkData(args[1], vectorsDir());
    for (const std::string& arg : args) {
        if (arg.rfind("-m", 0) == 0)
            work.linkData(arg.substr(2), vectorsDir());
    }
}

void PrintTo(const VectorRow& row, std::ostream* os) { *os << row.command; }

class ReadmeVector : public ::testing::TestWithParam<VectorRow> {};

TEST_P(ReadmeVector, CommandMakesTheSameBytes)
{
    const VectorRow& row = GetParam();
    Workspace work;
    const auto args = argumentsOf(row.command);
    prepare(work, args);

    const RunResult result = work.run(args);
    ASSERT_EQ(result.code, 0) << row.command << "\n" << result.out << result.err;
    EXPECT_EQ(result.err, "");
    ASSERT_TRUE(work.exists(row.file)) << row.file;
    EXPECT_TRUE(work.read(row.file) == readText(vectorsDir() / row.file)) << row.file << " differs";
}

std::string rowName(const ::testing::TestParamInfo<VectorRow>& info)
{
    std::string name = info.param.file;
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Readme, ReadmeVector, ::testing::ValuesIn(readmeRows()), rowName);

// The README lists every vector: make sure the table was read at all.
TEST(ReadmeVectors, TableCoversEveryOutputKind)
{
    const auto rows = readmeRows();
    EXPECT_GE(rows.size(), 300u);
    const auto has = [&](const std::string& file) {
        return std::any_of(rows.begin(), rows.end(), [&](const VectorRow& row) { return row.file == file; });
    };
    for (const char* file : {"multi/mixed.mbm", "multi/mixed_n.mbm", "multi/mixed_rom_r.mbm",
                             "multi/mixed_rom_s.mbm", "multi/mixed_cmd.mbm", "multi/mixed.mbg",
                             "multi/remade_from_n.mbm", "unpacked/alpha16x8_24__c32a-alpha.bmp",
                             "mbm/alpha16x8_24__c32a.mbm"})
        EXPECT_TRUE(has(file)) << file;
}

// --------------------------------------------------------------- transcripts

struct TranscriptCase {
    const char* file;
    int exitCode;      // ours; differs from the transcript only where noted
    int movedFirst;    // lines of the transcript that we write to stderr instead:
    int movedLast;     //   at the start / at the end
    const char* errorMentions;  // a word the stderr line must hold ("" = no stderr)
};

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        result.push_back(text.substr(at, end - at));
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return result;
}

void PrintTo(const TranscriptCase& row, std::ostream* os) { *os << row.file; }

class Transcript : public ::testing::TestWithParam<TranscriptCase> {};

TEST_P(Transcript, SameExitCodeAndNormalOutput)
{
    const TranscriptCase& c = GetParam();
    const auto transcript = lines(readText(vectorsDir() / "transcripts" / c.file));
    ASSERT_GE(transcript.size(), 2u);
    const auto args = argumentsOf(transcript.front().substr(2));  // "$ bmconv ..."

    Workspace work;
    prepare(work, args);
    for (const std::string& arg : args) {
        if (arg.rfind("multi/mixed", 0) == 0 || arg.rfind("-mmulti/mixed", 0) == 0)
            work.linkData(arg.substr(arg[0] == '-' ? 2 : 0), vectorsDir());
    }
    work.write("gen_inputs.py", "print('not a picture')\n");
    // multi/t.mbm holds one bitmap when the unpack transcripts were taken
    ASSERT_EQ(work.run({"-q", "multi/t.mbm", "-c16in/odd7x5_24.bmp"}).code, 0);

    const RunResult result = work.run(args);
    EXPECT_EQ(result.code, c.exitCode) << result.err;

    std::string expected;
    const std::size_t bodyEnd = transcript.size() - 1;  // "[exit code N]"
    for (std::size_t i = 1 + static_cast<std::size_t>(c.movedFirst);
         i + static_cast<std::size_t>(c.movedLast) < bodyEnd; ++i) {
        // Our usage text keeps the banner and syntax but claims no one else's copyright.
        if (transcript[i].rfind("Copyright", 0) == 0)
            continue;
        expected += transcript[i] + "\n";
    }
    EXPECT_EQ(result.out, expected);

    if (*c.errorMentions == '\0') {
        EXPECT_EQ(result.err, "");
    } else {
        EXPECT_EQ(lineCount(result.err), 1) << result.err;
        EXPECT_EQ(result.err.rfind("bmconv: ", 0), 0u) << result.err;
        EXPECT_NE(result.err.find(c.errorMentions), std::string::npos) << result.err;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Transcript,
    ::testing::Values(
        TranscriptCase{"01-usage.txt", 0, 0, 0, ""},
        TranscriptCase{"02-compile-ok.txt", 0, 0, 0, ""},
        TranscriptCase{"03-compile-quiet-ok.txt", 0, 0, 0, ""},
        TranscriptCase{"04-info.txt", 0, 0, 0, ""},
        TranscriptCase{"05-info-rom.txt", 0, 0, 0, ""},
        TranscriptCase{"06-unpack-ok.txt", 0, 0, 0, ""},
        TranscriptCase{"07-unpack-too-many-names.txt", 7, 0, 1, "multi/t2.bmp"},
        TranscriptCase{"08-unpack-no-names.txt", 7, 0, 1, "multi/t.mbm"},
        TranscriptCase{"09-missing-source.txt", 3, 0, 1, "in/nosuch.bmp: File does not exist"},
        TranscriptCase{"10-not-a-bmp.txt", 4, 0, 1, "gen_inputs.py"},
        TranscriptCase{"11-bad-mode-c2.txt", 12, 0, 1, "-c2in/odd7x5_24.bmp"},
        TranscriptCase{"12-bad-mode-3.txt", 12, 0, 1, "-3in/odd7x5_24.bmp"},
        TranscriptCase{"13-no-sources.txt", 7, 0, 1, "multi/t.mbm"},
        TranscriptCase{"14-r-and-s.txt", 8, 0, 1, "-s"},
        TranscriptCase{"15-bad-dest.txt", 5, 0, 1, "nosuchdir/t.mbm"},
        // a missing command file and a failed -v are failures, not exit 0
        TranscriptCase{"16-missing-command-file.txt", 6, 0, 1, "nosuch_command_file"},
        TranscriptCase{"17-unpack-missing-mbm.txt", 3, 0, 1, "nosuch.mbm: File does not exist"},
        TranscriptCase{"18-unpack-not-mbm.txt", 4, 0, 1, "in/odd7x5_24.bmp"},
        TranscriptCase{"19-info-missing.txt", 3, 0, 2, "nosuch.mbm: File does not exist"},
        TranscriptCase{"20-missing-palette.txt", 6, 0, 1, "nosuch.pal"},
        TranscriptCase{"21-c32a-missing-alpha.txt", 15, 0, 1, "in/odd7x5_24-alpha.bmp"},
        TranscriptCase{"22-m-with-h.txt", 0, 1, 0, "not permitted"}),
    [](const auto& row) {
        std::string name = row.param.file;
        name = name.substr(3, name.size() - 7);
        for (char& c : name) {
            if (c == '-')
                c = '_';
        }
        return name;
    });

}  // namespace
