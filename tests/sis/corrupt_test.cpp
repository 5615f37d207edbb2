// SPDX-License-Identifier: GPL-3.0-or-later
// Damaged packages: each damage gives its own error, with a message that
// says where, and nothing crashes or allocates beyond the limits.
#include "siswriter.h"
#include "sis/sis.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace siswriter;

// Two files, compressed, UCS-2 names: the second one in installation order
// is stored first.
PackagePlan basePlan()
{
    PackagePlan plan;
    // Both entries have a destination, and neither has a residual type, so a single fault in the
    // bytes is what makes the reader refuse them.
    plan.records = {file(u"!:\\system\\skins\\1\\theme.mbm", pattern(2000)), file(u"!:\\readme.txt", text("hello hello hello"))};
    return plan;
}

// One row of the table below: how to make the bytes and what reading them must report. make is a
// function, so a package is built when its test runs and not while the static table is being set
// up.
struct Damage {
    // Becomes the end of the test's name, so it must be unique in the table and hold letters,
    // digits and underscores alone.
    const char* name;
    std::function<Bytes()> make;
    sis::Error error;
    // Words the message must contain. An empty string is found in whatever message comes, so such
    // a row checks the error code alone.
    std::string_view inMessage;
};

// Writes the plan, lets change alter the finished bytes and returns them. Nothing is recomputed
// afterwards: lengths, pointers and checksums stay as they were written unless change sets them
// itself.
Bytes damaged(const std::function<void(Bytes&, const Written&)>& change, PackagePlan plan = basePlan())
{
    Written written = write(plan);
    // Both arguments lead to the same object, so w.bytes changes along with b, while the offsets
    // in w go on describing the package as written.
    change(written.bytes, written);
    return written.bytes;
}

// recordAt and dataAt go by installation order, but messages number the records as stored, last
// one first. Damage to entry 0 is therefore reported as record 2, and damage to entry 1 as record
// 1.
constexpr std::size_t theme = 0;  // installation index of the .mbm

// A package with one embedded package of 64 zero bytes, which the EmbedsItself row then points at
// the outer file. Compression is off so that stored and original length can both be the size of
// that file.
PackagePlan selfEmbedding()
{
    PackagePlan plan;
    plan.compress = false;
    FilePlan placeholder = file(u"", Bytes(64, 0));
    // File type 2 marks the data as an embedded package, which the reader opens in its turn.
    placeholder.fileType = 2;
    plan.records = {placeholder};
    return plan;
}

// Several rows put a value just below 2^32 into a length or pointer. In 32-bit arithmetic such a
// value wraps when an offset is added, 0xFFFFFFFE + 4 giving 2, and would then seem to lie inside
// the file. These rows hold the reader to bounds checks that do not wrap.
const Damage damages[] = {
    {"Symbian9Magic", [] { return Bytes{0x7A, 0x1A, 0x20, 0x10, 0, 0, 0, 0, 0x19, 0x04, 0, 0x10, 0, 0, 0, 0}; },
     sis::Error::Symbian9, "made for other screens"},
    {"PlainText", [] { return text("PK\x03\x04 this is no installation package at all"); }, sis::Error::NotSis, ""},
    {"Empty", [] { return Bytes{}; }, sis::Error::Truncated, "0 bytes"},
    {"UnknownUid2", [] { return damaged([](Bytes& b, const Written&) { putU32(b, 4, 0x10003A13); }); },
     sis::Error::NotSis, "UID2 0x10003A13"},
    {"HeaderCut", [] { Bytes b = write(basePlan()).bytes; b.resize(80); return b; }, sis::Error::Truncated,
     "header"},
    {"NoLanguage", [] { return damaged([](Bytes& b, const Written&) { putU16(b, languageCountAt, 0); }); },
     sis::Error::BadHeader, "no language"},
    {"LanguagesPastTheEnd",
     [] { return damaged([](Bytes& b, const Written&) { putU32(b, languagesPointerAt, 0xFFFFFF00); }); },
     sis::Error::BadPointer, "language list: pointer outside the package (at 0xFFFFFF00"},
    {"RecordsRunPastTheEnd",
     [] { return damaged([](Bytes& b, const Written&) { putU32(b, recordsPointerAt, static_cast<std::uint32_t>(b.size() - 2)); }); },
     sis::Error::Truncated, "record 1"},
    {"NamePointerPastTheEnd",
     [] { return damaged([](Bytes& b, const Written&) { putU32(b, namePointerAt, static_cast<std::uint32_t>(b.size())); }); },
     sis::Error::BadPointer, "component name record"},
    {"UnknownRecordType", [] { return damaged([](Bytes& b, const Written& w) { putU32(b, w.recordAt[1], 9); }); },
     sis::Error::BadRecord, "record 1: bad record (unknown record type 9)"},
    {"OptionCountHuge",
     [] {
         PackagePlan plan = basePlan();
         // Added last in installation order, so stored first: the message has to say record 1, and
         // the patch goes to recordAt[2].
         plan.records.push_back(Options{1});
         return damaged([](Bytes& b, const Written& w) { putU32(b, w.recordAt[2] + 4, 0xFFFFFFFF); }, plan);
     },
     sis::Error::Truncated, "record 1"},
    {"ConditionSizeWraps",
     [] {
         PackagePlan plan = basePlan();
         plan.records.push_back(Condition{});
         // 0xFFFFFFFC is 4 short of 2^32: adding 4 gives 0 and adding 8 gives 4 in 32 bits, so a
         // wrapped sum would make the condition look tiny.
         return damaged([](Bytes& b, const Written& w) { putU32(b, w.recordAt[2] + 4, 0xFFFFFFFC); }, plan);
     },
     sis::Error::Truncated, "record 1"},
    {"NamePointerWraps",
     [] { return damaged([](Bytes& b, const Written& w) { putU32(b, w.recordAt[theme] + destinationPointerField, 0xFFFFFFFE); }); },
     sis::Error::BadPointer, "record 2: destination name"},
    {"OddUcs2Length",
     [] { return damaged([](Bytes& b, const Written& w) { putU32(b, w.recordAt[theme] + destinationLengthField, 7); }); },
     sis::Error::BadName, "odd length 7"},
    {"NameLongerThanAnyFileName",
     [] { return damaged([](Bytes& b, const Written& w) { putU32(b, w.recordAt[theme] + sourceLengthField, 0xFFFFFFF0); }); },
     sis::Error::BadName, "record 2: source name"},
    {"DataLengthWraps",
     [] { return damaged([](Bytes& b, const Written& w) { putU32(b, w.recordAt[theme] + storedLengthField, 0xFFFFFFFF); }); },
     sis::Error::BadPointer, "record 2 (!:\\system\\skins\\1\\theme.mbm)"},
    {"DataPointerPastTheEnd",
     [] { return damaged([](Bytes& b, const Written& w) { putU32(b, w.recordAt[theme] + dataPointerField(1), 0x7FFFFFFF); }); },
     sis::Error::DataMissing, "residual copy"},
    {"ResidualCopyWithoutData",
     [] { Written w = write(basePlan()); w.bytes.resize(std::min(w.dataAt[0], w.dataAt[1])); return w.bytes; },
     sis::Error::DataMissing, "record 1"},
    {"InflatesToMoreThanRecorded",
     [] { return damaged([](Bytes& b, const Written& w) { putU32(b, w.recordAt[theme] + originalLengthField(1), 1999); }); },
     sis::Error::BadStream, "inflates to more than the 1999 bytes recorded"},
    {"InflatesToLessThanRecorded",
     [] { return damaged([](Bytes& b, const Written& w) { putU32(b, w.recordAt[theme] + originalLengthField(1), 2001); }); },
     sis::Error::BadStream, "inflates to 2000 bytes, 2001 recorded"},
    {"RecordedLengthBeyondAnyDeflate",
     [] { return damaged([](Bytes& b, const Written& w) { putU32(b, w.recordAt[theme] + originalLengthField(1), 30u << 20); }); },
     sis::Error::BadStream, "cannot give"},
    {"CorruptStream",
     [] { return damaged([](Bytes& b, const Written& w) { for (std::size_t i = 4; i < 40; ++i) b[w.dataAt[theme] + i] ^= 0xA5; }); },
     sis::Error::BadStream, "corrupt zlib stream"},
    {"CompressedButNoZlib",
     [] { return damaged([](Bytes& b, const Written& w) { b[w.dataAt[theme]] = 0; b[w.dataAt[theme] + 1] = 0; }); },
     sis::Error::BadStream, "no zlib stream"},
    {"RawWithOtherLength",
     [] {
         PackagePlan plan = basePlan();
         plan.compress = false;
         // Raw data must be as long as recorded. The 2000 bytes stored cannot be the 1000 claimed,
         // and there is no inflating to explain the difference.
         return damaged([](Bytes& b, const Written& w) { putU32(b, w.recordAt[theme] + originalLengthField(1), 1000); }, plan);
     },
     sis::Error::BadStream, "2000 bytes stored, 1000 recorded"},
    {"EmbedsItself",
     [] {
         return damaged(
             [](Bytes& b, const Written& w) {
                 const auto size = static_cast<std::uint32_t>(b.size());
                 // Offset 0 with the full file size makes the outer package its own content. Both
                 // lengths are set, because raw data with two different lengths would be refused
                 // as BadStream before the loop is noticed.
                 putU32(b, w.recordAt[0] + storedLengthField, size);
                 putU32(b, w.recordAt[0] + dataPointerField(1), 0);
                 putU32(b, w.recordAt[0] + originalLengthField(1), size);
             },
             selfEmbedding());
     },
     sis::Error::NestingLoop, "record 1: embedded package"},
    {"NestedTooDeep",
     [] {
         PackagePlan plan;
         plan.records = {file(u"!:\\deepest.txt", text("x"))};
         // Five rounds put the innermost package five levels down, one more than the four allowed.
         // The result of one round is the content of the next.
         for (int level = 0; level < 5; ++level) {
             PackagePlan outer;
             outer.records = {component(plan)};
             plan = outer;
         }
         return write(plan).bytes;
     },
     sis::Error::NestingTooDeep, "more than 4 levels"},
    {"EmbeddedPackageDamaged",
     [] {
         // component() takes a plan and so cannot carry damage. The inner package is written and
         // damaged first, then embedded as finished bytes with type 2, and the message must name
         // the outer record before the inner one.
         Bytes innerBytes = damaged([](Bytes& b, const Written& w) { putU32(b, w.recordAt[1], 9); });
         FilePlan embedded = file(u"", innerBytes);
         embedded.fileType = 2;
         PackagePlan outer;
         outer.records = {embedded};
         return write(outer).bytes;
     },
     sis::Error::BadRecord, "record 1: embedded package: record 1: bad record"},
    {"EmbeddedSymbian9",
     [] {
         // Starts with the same four bytes as the Symbian9Magic row, followed by filler: the kind
         // must be recognised inside another package too, and the message must name the record
         // holding it.
         FilePlan embedded = file(u"", Bytes{0x7A, 0x1A, 0x20, 0x10, 1, 2, 3, 4, 5, 6, 7, 8});
         embedded.fileType = 2;
         PackagePlan outer;
         outer.records = {embedded};
         return write(outer).bytes;
     },
     sis::Error::Symbian9, "record 1: embedded package: a Symbian 9 package"},
};

class DamagedPackage : public testing::TestWithParam<Damage> {};

TEST_P(DamagedPackage, IsRefusedWithItsOwnError)
{
    const Damage& damage = GetParam();
    const sis::Result<sis::Package> read = sis::readPackage(damage.make());
    const std::string message = read.failure.message("bad.sis");
    EXPECT_EQ(read.failure.error, damage.error) << message;
    EXPECT_NE(message.find(damage.inMessage), std::string::npos) << message;
    // The `sis` command reports an unreadable package in one line, so the message must not bring a
    // line break of its own.
    EXPECT_EQ(message.find('\n'), std::string::npos);
    // Files read before the damage was met must not come back: a refused package gives an empty
    // list.
    EXPECT_TRUE(read.value.files.empty());
}

INSTANTIATE_TEST_SUITE_P(Sis, DamagedPackage, testing::ValuesIn(damages),
                         [](const testing::TestParamInfo<Damage>& row) { return std::string(row.param.name); });

// Cuts a package at every length from 0 to one byte short, in both layouts. As a plain TEST it
// runs in the suite DamagedPackage, while the table's tests run in Sis/DamagedPackage.
TEST(DamagedPackage, EveryCutIsRefused)
{
    for (const Layout layout : {Layout::Epoc5, Layout::Epoc6}) {
        PackagePlan plan = basePlan();
        plan.layout = layout;
        plan.languages = {1, 2};
        plan.records.push_back(Options{2});
        plan.records.push_back(Condition{});
        plan.records.push_back(EndIf{});
        const Bytes whole = write(plan).bytes;
        // The uncut package must read, or the refusals below would prove nothing about the cuts.
        ASSERT_TRUE(sis::readPackage(whole).ok());
        // The last round lacks a single byte and must fail as well, so the file has to end in
        // bytes that some record needs.
        for (std::size_t size = 0; size < whole.size(); ++size) {
            const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
            const sis::Result<sis::Package> read = sis::readPackage(cut);
            ASSERT_FALSE(read.ok()) << "cut at " << size;
            const sis::Error e = read.failure.error;
            // Which of the three comes depends on what the cut takes away: part of a header or
            // record, the target of a pointer, or file data. Another error would mean that missing
            // bytes were taken for bad values.
            EXPECT_TRUE(e == sis::Error::Truncated || e == sis::Error::BadPointer || e == sis::Error::DataMissing)
                << "cut at " << size << ": " << read.failure.message("cut.sis");
        }
    }
}

}  // namespace
