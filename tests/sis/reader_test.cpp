// SPDX-License-Identifier: GPL-3.0-or-later
// Packages of every kind the writer makes read back to the files that went
// in, in installation order, with the names and bytes intact.
#include "siswriter.h"
#include "sis/sis.h"

#include <gtest/gtest.h>

namespace {

using namespace siswriter;

// Builds packages with the test writer, reads them back with sis::readPackage and compares names,
// bytes, sizes and warnings. readOk is the usual way in: it expects success and hands on the
// package, while the limits test calls the reader itself because it needs the failure. Its check
// does not end the calling test, which is why several tests assert a count before they index. The
// first test covers the kinds of package, the later ones single features; wrong flags are set in
// the plan, wrong checksums patched into the finished bytes.
sis::Package readOk(const Bytes& bytes, const sis::Limits& limits = {})
{
    sis::Result<sis::Package> read = sis::readPackage(bytes, limits);
    EXPECT_TRUE(read.ok()) << read.failure.message("package");
    return read.value;
}

struct Kind {
    const char* name;
    Layout layout;
    bool unicode;
    bool compress;
};

class EveryKind : public testing::TestWithParam<Kind> {};

TEST_P(EveryKind, ReadsFilesInInstallationOrderWithTheirBytes)
{
    const Kind kind = GetParam();
    PackagePlan plan;
    plan.layout = kind.layout;
    plan.unicode = kind.unicode;
    plan.compress = kind.compress;
    // The é is one byte, 0xE9, in an 8-bit package and one 16-bit unit in a UCS-2 one, yet both
    // must come back as the same two bytes of UTF-8.
    plan.name = u"Sk\u00E9in";
    FilePlan notice = file(u"", text("Thanks for installing"));
    notice.fileType = 1;
    FilePlan later = file(u"!:\\system\\data\\later.dat", {});
    // Type 4 has no data in the package; it must still be listed, as FileKind::Null.
    later.fileType = 4;
    plan.records = {notice, file(u"!:\\system\\skins\\101f0001\\theme.mbm", pattern(3000)),
                    file(u"C:\\system\\skins\\101f0001\\theme.skn", pattern(40, 9)), later};
    const sis::Package package = readOk(write(plan).bytes);

    // Compression is expected in the Epoc6 layout alone. The Epoc5 rows have it off anyway, so the
    // layout test matters for rows added later.
    const bool compressed = kind.layout == Layout::Epoc6 && kind.compress;
    EXPECT_EQ(package.layout, kind.layout == Layout::Epoc6 ? sis::Layout::Epoc6 : sis::Layout::Epoc5);
    EXPECT_EQ(package.unicode, kind.unicode);
    EXPECT_EQ(package.name, "Sk\u00E9in");
    EXPECT_EQ(package.uid, 0x10005731u);
    EXPECT_TRUE(package.warnings.empty()) << package.warnings.front();
    ASSERT_EQ(package.files.size(), 4u);
    EXPECT_EQ(package.files[0].kind, sis::FileKind::Text);
    EXPECT_EQ(package.files[0].data, text("Thanks for installing"));
    EXPECT_EQ(package.files[1].destination, "!:\\system\\skins\\101f0001\\theme.mbm");
    EXPECT_EQ(package.files[1].data, pattern(3000));
    EXPECT_EQ(package.files[1].size, 3000u);
    EXPECT_EQ(package.files[1].compressed, compressed);
    // Both sides are bool: the pattern must shrink when compressed and must not when raw.
    EXPECT_EQ(package.files[1].storedSize < 3000u, compressed);
    EXPECT_EQ(package.files[2].data, pattern(40, 9));
    EXPECT_EQ(package.files[3].kind, sis::FileKind::Null);
    EXPECT_TRUE(package.files[3].data.empty());
    EXPECT_EQ(package.files[1].source, "X:\\MKS0\\file");
}

INSTANTIATE_TEST_SUITE_P(Sis, EveryKind,
                         testing::Values(Kind{"Epoc5_8bit", Layout::Epoc5, false, false},
                                         Kind{"Epoc5_Ucs2", Layout::Epoc5, true, false},
                                         Kind{"Epoc6_Ucs2_zlib", Layout::Epoc6, true, true},
                                         Kind{"Epoc6_Ucs2_raw", Layout::Epoc6, true, false},
                                         Kind{"Epoc6_8bit_zlib", Layout::Epoc6, false, true}),
                         [](const testing::TestParamInfo<Kind>& row) { return std::string(row.param.name); });

TEST(SisNames, Ucs2AndWindows1252BecomeUtf8)
{
    PackagePlan wide;
    // 0xD83D 0xDE00 is a surrogate pair: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, one character
    // in the UTF-8 name. The lone 0xD800 in the second name has no partner and must become U+FFFD.
    wide.records = {file(u"!:\\skins\\\u00C4\u20AC\u4E2D\xD83D\xDE00.mbm", {1}), file(u"!:\\lone\xD800.txt", {2})};
    const sis::Package fromWide = readOk(write(wide).bytes);
    EXPECT_EQ(fromWide.files[0].destination, "!:\\skins\\\u00C4\u20AC\u4E2D\U0001F600.mbm");
    EXPECT_EQ(fromWide.files[1].destination, "!:\\lone\uFFFD.txt");

    PackagePlan narrow;
    narrow.layout = Layout::Epoc5;
    narrow.unicode = false;
    // 0x80 is the euro sign in Windows-1252, 0x9D one of its unassigned bytes.
    narrow.records = {file(u"C:\\caf\u00E9\u0080\u009D.txt", {1})};
    // 0x80 turns into U+20AC, while the unassigned 0x9D passes through as U+009D and is not
    // replaced.
    EXPECT_EQ(readOk(write(narrow).bytes).files[0].destination, "C:\\caf\u00E9\u20AC\u009D.txt");
}

TEST(SisRecords, MultiLanguageFilesTakeTheFirstLanguage)
{
    PackagePlan plan;
    plan.languages = {1, 2, 3};
    FilePlan localised = file(u"!:\\system\\apps\\x\\x.rsc", {});
    localised.multiLanguage = true;
    // One fork per language, in the order of the languages; the reader must give one file with the
    // first fork and not three files.
    localised.forks = {text("english"), text("francais!"), text("deutsch")};
    plan.records = {localised};
    // Tried in both forms, because the first fork must be found whether the data is deflated or
    // raw.
    for (const bool compress : {true, false}) {
        plan.compress = compress;
        const sis::Package package = readOk(write(plan).bytes);
        EXPECT_EQ(package.languages, (std::vector<std::uint16_t>{1, 2, 3}));
        ASSERT_EQ(package.files.size(), 1u);
        EXPECT_EQ(package.files[0].data, text("english"));
    }
}

TEST(SisRecords, OptionsAndConditionsAreSkippedAndEveryBranchListed)
{
    PackagePlan plan;
    plan.languages = {1, 15};
    Condition elseIf;
    elseIf.elseIf = true;
    // Two branches install !:\a.txt. The reader does not evaluate conditions, so both stay in the
    // list, in order and with their own bytes.
    plan.records = {Options{3}, Condition{}, file(u"!:\\a.txt", text("a")), elseIf, file(u"!:\\b.txt", text("b")),
                    Else{}, file(u"!:\\a.txt", text("c")), EndIf{}};
    const sis::Package package = readOk(write(plan).bytes);
    ASSERT_EQ(package.files.size(), 3u);
    EXPECT_EQ(package.files[0].data, text("a"));
    EXPECT_EQ(package.files[1].data, text("b"));
    EXPECT_EQ(package.files[2].data, text("c"));
}

// Builds levels + 1 packages inside one another by calling itself, with level0 innermost. The
// level is added to u'0' to make one digit, so levels must stay below 10.
PackagePlan nested(unsigned levels)
{
    PackagePlan plan;
    plan.name = u"level" + std::u16string(1, static_cast<char16_t>(u'0' + levels));
    plan.records = {file(u"!:\\level" + std::u16string(1, static_cast<char16_t>(u'0' + levels)) + u".txt", pattern(50))};
    if (levels > 0)
        plan.records.push_back(component(nested(levels - 1)));
    return plan;
}

TEST(SisEmbedded, ComponentFilesFollowTheComponentOneLevelDeeper)
{
    PackagePlan inner;
    inner.layout = Layout::Epoc5;
    inner.unicode = false;
    inner.name = u"inner";
    inner.records = {file(u"!:\\inner\\one.mbm", pattern(100)), file(u"!:\\inner\\two.txt", text("two"))};
    PackagePlan outer;
    outer.records = {file(u"!:\\before.txt", text("1")), component(inner), file(u"!:\\after.txt", text("2"))};
    const sis::Package package = readOk(write(outer).bytes);
    ASSERT_EQ(package.files.size(), 5u);
    EXPECT_EQ(package.files[0].destination, "!:\\before.txt");
    // The component has an entry of its own that marks its place. Its data stays empty although
    // size counts the embedded package; the files inside follow as separate entries, one level
    // deeper, before the outer package goes on.
    EXPECT_EQ(package.files[1].kind, sis::FileKind::Component);
    EXPECT_EQ(package.files[1].componentName, "inner");
    EXPECT_TRUE(package.files[1].data.empty());
    EXPECT_GT(package.files[1].size, 0u);
    EXPECT_EQ(package.files[2].destination, "!:\\inner\\one.mbm");
    EXPECT_EQ(package.files[2].depth, 1u);
    EXPECT_EQ(package.files[2].data, pattern(100));
    EXPECT_EQ(package.files[3].data, text("two"));
    EXPECT_EQ(package.files[4].destination, "!:\\after.txt");
    EXPECT_EQ(package.files[4].depth, 0u);
}

TEST(SisEmbedded, FourLevelsReadAndTheirWarningsSayWhere)
{
    const sis::Package package = readOk(write(nested(4)).bytes);
    // Five packages with a file each and four component entries make 9. The innermost file comes
    // last because each package lists its component after its own file.
    ASSERT_EQ(package.files.size(), 9u);
    EXPECT_EQ(package.files.back().destination, "!:\\level0.txt");
    EXPECT_EQ(package.files.back().depth, 4u);

    PackagePlan outer;
    Bytes inner = write(nested(0)).bytes;
    // UID4 lies within the bytes the package checksum covers, so this one patch brings two
    // warnings.
    putU32(inner, 12, 0x12345678);  // a wrong UID4
    FilePlan embedded = file(u"", inner);
    embedded.fileType = 2;
    outer.records = {embedded};
    const sis::Package warned = readOk(write(outer).bytes);
    ASSERT_EQ(warned.warnings.size(), 2u);  // its UID4 and its checksum
    EXPECT_NE(warned.warnings[0].find("record 1: embedded package: UID checksum 0x12345678"), std::string::npos)
        << warned.warnings[0];
}

TEST(SisData, TheOtherReadingIsTakenWhenTheFlagsAreWrong)
{
    PackagePlan says;
    FilePlan raw = file(u"!:\\raw.bin", pattern(200));
    // Stores this file raw while the package flag still says compressed. The reader must go by the
    // data and report what it found, with a warning instead of an error.
    raw.compressed = false;
    says.records = {raw};
    const sis::Package rawRead = readOk(write(says).bytes);
    EXPECT_EQ(rawRead.files[0].data, pattern(200));
    EXPECT_FALSE(rawRead.files[0].compressed);
    ASSERT_EQ(rawRead.warnings.size(), 1u);
    EXPECT_NE(rawRead.warnings[0].find("stored raw although the package says compressed"), std::string::npos);

    // The reverse case: the package says raw, but this file is deflated. The recorded length of
    // 200 is that of the inflated data.
    says.compress = false;
    FilePlan zlib = file(u"!:\\zlib.bin", pattern(200));
    zlib.compressed = true;
    says.records = {zlib};
    const sis::Package zlibRead = readOk(write(says).bytes);
    EXPECT_EQ(zlibRead.files[0].data, pattern(200));
    EXPECT_TRUE(zlibRead.files[0].compressed);
    ASSERT_EQ(zlibRead.warnings.size(), 1u);
    EXPECT_NE(zlibRead.warnings[0].find("compressed although the package says raw"), std::string::npos);
}

TEST(SisChecksums, MismatchesAreWarningsOnly)
{
    PackagePlan plan;
    plan.records = {file(u"!:\\a.txt", text("a"))};
    Bytes bytes = write(plan).bytes;
    // The package checksum starts at offset 16. Flipping bits in its low byte gives a value sure
    // to differ, as 0x3C becomes 0x69; the high byte is written as 0.
    putU16(bytes, 16, static_cast<std::uint16_t>(bytes[16] ^ 0x55));
    const sis::Package badSum = readOk(bytes);
    ASSERT_EQ(badSum.warnings.size(), 1u);
    EXPECT_NE(badSum.warnings[0].find("checksum"), std::string::npos);
    EXPECT_EQ(badSum.files.size(), 1u);

    // The wrong checksum from above is still in place, so a wrong UID4 makes two warnings.
    putU32(bytes, 12, 0);
    EXPECT_EQ(readOk(bytes).warnings.size(), 2u);
}

TEST(SisLimits, FilesPackagesAndFileCountsAreBounded)
{
    PackagePlan plan;
    plan.records = {file(u"!:\\a.bin", pattern(4000)), file(u"!:\\b.bin", pattern(4000, 3))};
    const Bytes bytes = write(plan).bytes;
    // The first three limits are bytes per file, bytes per package and number of files. Two files
    // of 4000 bytes meet them exactly, so a limit is the largest value allowed, not the first one
    // refused.
    EXPECT_TRUE(sis::readPackage(bytes, {4000, 8000, 2, 4}).ok());

    // Each row lowers one limit by one and leaves the rest, so the refusal can come from that
    // limit alone.
    const struct {
        const char* name;
        sis::Limits limits;
    } rows[] = {{"file", {3999, 8000, 2, 4}}, {"package", {4000, 7999, 2, 4}}, {"count", {4000, 8000, 1, 4}}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const sis::Result<sis::Package> read = sis::readPackage(bytes, row.limits);
        EXPECT_EQ(read.failure.error, sis::Error::LimitExceeded) << read.failure.message("p");
    }
}

}  // namespace
