// SPDX-License-Identifier: GPL-3.0-or-later
// The unpacking command file: its exact lines, line ends and length.
#include "converter/unpackcommand.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestUnpackCommand : public QObject {
    Q_OBJECT
private slots:
    void lines_data();
    void lines();
    void fileIsCrLfWithoutStrayBytes();
    void writeReplacesAndReportsFailure();
};

void TestUnpackCommand::lines_data()
{
    QTest::addColumn<int>("lineNumber");
    QTest::addColumn<QString>("expected");
    QTest::newRow("1 the unpack switch") << 1 << "/u Nokia\\Temp.mbm";
    QTest::newRow("2 first bitmap") << 2 << "Nokia\\001.bmp";
    QTest::newRow("10 last one-digit") << 10 << "Nokia\\009.bmp";
    QTest::newRow("11 first two-digit") << 11 << "Nokia\\010.bmp";
    QTest::newRow("100 last two-digit") << 100 << "Nokia\\099.bmp";
    QTest::newRow("101 first three-digit") << 101 << "Nokia\\100.bmp";
    QTest::newRow("1001 first four-digit") << 1001 << "Nokia\\1000.bmp";
    QTest::newRow("1040 last") << 1040 << "Nokia\\1039.bmp";
}

void TestUnpackCommand::lines()
{
    QFETCH(int, lineNumber);
    QFETCH(QString, expected);
    const QStringList lines = unpackCommandLines();
    // Checked first, so that at() below stays in range.
    QCOMPARE(lines.size(), 1040);
    // Rows count from 1 and the list from 0: row 11 reads index 10, which is 010.bmp.
    QCOMPARE(lines.at(lineNumber - 1), expected);
}

void TestUnpackCommand::fileIsCrLfWithoutStrayBytes()
{
    const QByteArray bytes = unpackCommandFile();
    QVERIFY(bytes.startsWith("/u Nokia\\Temp.mbm\r\nNokia\\001.bmp\r\n"));
    QVERIFY(bytes.endsWith("Nokia\\1038.bmp\r\nNokia\\1039.bmp\r\n"));
    // Three equal counts mean that each CR and LF belongs to a pair; a lone one would raise its
    // own count. The last line is terminated too.
    QCOMPARE(bytes.count("\r\n"), 1040);
    QCOMPARE(bytes.count('\n'), 1040);
    QCOMPARE(bytes.count('\r'), 1040);
}

void TestUnpackCommand::writeReplacesAndReportsFailure()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("un.txt"));
    {
        // The inner block closes the old file, so its bytes are on disk before the writer opens
        // the path.
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(100000, 'x'));  // longer than the command file
    }
    QVERIFY(writeUnpackCommandFile(path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Any x left over from the longer old file would show up here.
    QCOMPARE(file.readAll(), unpackCommandFile());

    // The folder does not exist, so the file cannot be created.
    QVERIFY(!writeUnpackCommandFile(dir.filePath(QStringLiteral("missing/un.txt"))));
}

QTEST_GUILESS_MAIN(TestUnpackCommand)
#include "tst_unpackcommand.moc"
