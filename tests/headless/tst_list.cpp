// SPDX-License-Identifier: GPL-3.0-or-later
// `skinbridge list`: a theme's bitmaps by number with the role their size fits.
#include "headlesstestsupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using headlesstest::convert;

// Runs the `list` command through the shared `convert` helper and judges each run by its exit
// code, output text and error text. The tests keep no common state: each builds its own arguments
// and, where needed, files in a temporary folder. Code 0 is expected for a listing or help, 1
// where a theme path or its content fails, and 2 where the arguments are refused.
class ListTest : public QObject {
    Q_OBJECT
private slots:
    void listsEveryBitmapWithTheRoleItsSizeFits()
    {
        const auto run = convert({QStringLiteral("list"), headlesstest::samplePath()});
        QCOMPARE(run.code, 0);
        QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
        const QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // One line per bitmap of the sample; SkipEmptyParts drops the empty piece after a final
        // newline.
        QCOMPARE(lines.size(), 140);
        QVERIFY2(lines.at(2).startsWith(QStringLiteral("003 ")) && lines.at(2).contains(QStringLiteral("176 x 44")) &&
                     lines.at(2).endsWith(QStringLiteral("top area")),
                 qPrintable(lines.at(2)));
        QVERIFY2(lines.at(3).endsWith(QStringLiteral("background")), qPrintable(lines.at(3)));
        QVERIFY2(lines.at(24).startsWith(QStringLiteral("025")) && lines.at(24).endsWith(QStringLiteral("small icon")),
                 qPrintable(lines.at(24)));
    }

    void jsonGivesTheSameFactsToScripts()
    {
        const auto run = convert({QStringLiteral("list"), QStringLiteral("--json"), headlesstest::samplePath()});
        QCOMPARE(run.code, 0);
        // Output that does not parse gives a null document and so an empty array, which the size
        // check catches.
        const QJsonArray array = QJsonDocument::fromJson(run.out.toUtf8()).array();
        QCOMPARE(array.size(), 140);
        const QJsonObject top = array.at(2).toObject();
        // The number is a JSON string, which keeps its leading zeros; toString() would give an
        // empty string for a JSON number.
        QCOMPARE(top.value(QStringLiteral("number")).toString(), QStringLiteral("003"));
        QCOMPARE(top.value(QStringLiteral("width")).toInt(), 176);
        QCOMPARE(top.value(QStringLiteral("height")).toInt(), 44);
        QVERIFY(top.value(QStringLiteral("colour")).toBool());
        QCOMPARE(top.value(QStringLiteral("role")).toString(), QStringLiteral("top area"));
        // Only the presence of these keys is required; their values are left open.
        for (const char* key : {"depth", "compression"})
            QVERIFY(top.contains(QLatin1String(key)));
    }

    // After "--" every argument is a theme's name, however it is spelled.
    void namesAfterTwoDashesAreThemes()
    {
        QTemporaryDir dir;
        const QString json = dir.filePath(QStringLiteral("--json"));
        QVERIFY(QFile::copy(headlesstest::samplePath(), json));
        const QString before = QDir::currentPath();
        // An absolute path would not begin with dashes, so the theme has to be named relative to
        // the current folder.
        QVERIFY(QDir::setCurrent(dir.path()));
        const auto listed = convert({QStringLiteral("list"), QStringLiteral("--"), QStringLiteral("--json")});
        // The current folder belongs to the whole process. It is put back before the result is
        // checked, because a failing check returns from the test at once.
        QVERIFY(QDir::setCurrent(before));
        QCOMPARE(listed.code, 0);
        // Plain text rather than JSON shows that "--json" was taken as a file name.
        QVERIFY2(listed.out.startsWith(QStringLiteral("001 ")), qPrintable(listed.out));
        const auto slash = convert({QStringLiteral("list"), headlesstest::samplePath() + QLatin1Char('/')});
        QCOMPARE(slash.code, 1);
        QVERIFY2(slash.err.contains(QStringLiteral("names a folder, not a theme file")), qPrintable(slash.err));
    }

    void helpIsUsageNotAnError()
    {
        for (const char* option : {"--help", "-h"}) {
            const auto run = convert({QStringLiteral("list"), QLatin1String(option)});
            QCOMPARE(run.code, 0);
            QVERIFY2(run.out.startsWith(QStringLiteral("Usage: skinbridge list THEME.mbm")), qPrintable(run.out));
            QVERIFY(run.err.isEmpty());
        }
    }

    void badInputIsOneLineAndItsOwnExitCode_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("says");
        // Only this row depends on the file's content. The others leave it empty and expect 2, the
        // code for refused arguments.
        QTest::newRow("not a theme") << QByteArray("plain text, not a theme") << QStringList() << 1
                                     << "not a readable theme";
        QTest::newRow("two themes") << QByteArray() << QStringList{QStringLiteral("other.mbm")} << 2
                                    << "list needs one theme file";
        QTest::newRow("an option of convert") << QByteArray() << QStringList{QStringLiteral("--top")} << 2
                                              << "list: unknown option \"--top\"";
        // The argument holds a real escape character; the doubled backslash in the expected text
        // means it must come back as the four printable characters \x1b.
        QTest::newRow("an unknown option, escaped") << QByteArray() << QStringList{QStringLiteral("-\x1b[2J")} << 2
                                                    << "list: unknown option \"-\\x1b[2J\"";
    }
    void badInputIsOneLineAndItsOwnExitCode()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, extra);
        QFETCH(int, code);
        QFETCH(QString, says);
        QTemporaryDir dir;
        // The escape character in the name would reach any message that quotes the path unescaped.
        const QString theme = dir.filePath(QStringLiteral("bad\x1b[31m.mbm"));
        QFile file(theme);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        const auto run = convert(QStringList{QStringLiteral("list"), theme} + extra);
        QCOMPARE(run.code, code);
        // Exactly one newline: a second line of explanation would fail here.
        QCOMPARE(run.err.count(QLatin1Char('\n')), 1);
        QVERIFY2(run.err.contains(says), qPrintable(run.err));
        QVERIFY2(!run.err.contains(QChar(0x1b)), "control characters from a file name reach the terminal");
    }

    // As convert and sis say it: a bad argument, not a theme that failed.
    void aFolderIsABadArgument()
    {
        QTemporaryDir dir;
        const auto run = convert({QStringLiteral("list"), dir.path()});
        QCOMPARE(run.code, 2);
        QVERIFY2(run.err.contains(QStringLiteral("is a folder, not a theme file")), qPrintable(run.err));
    }
};

QTEST_GUILESS_MAIN(ListTest)
#include "tst_list.moc"
