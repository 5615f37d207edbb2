// SPDX-License-Identifier: GPL-3.0-or-later
// `convert THEME.sis`: a theme kept as the installation package it came in
// converts to the very skin its bare multi-bitmap file makes.
#include "support/qtfiles.h"
#include "headlesstestsupport.h"

#include "siswriter.h"

#include <QTemporaryDir>
#include <QTest>

using headlesstest::convert;

namespace {

// Gives the sample theme in the byte type the package writer takes, or no bytes when the file
// cannot be opened.
siswriter::Bytes sampleBytes()
{
    QFile file(headlesstest::samplePath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    return siswriter::Bytes(bytes.begin(), bytes.end());
}

// Hands the path back, opened or not, so that the call can stand where a path is needed; the file
// is closed on return and ready for convert to read.
QString save(const QString& path, const siswriter::Bytes& bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    return path;
}

}  // namespace

// Builds packages in memory, writes them to a temporary directory and runs convert on them. The
// good package is compared with a run on the bare sample; the bad ones must fail with one line of
// error text and no output directory.
class PackageTest : public QObject {
    Q_OBJECT
private slots:
    void aPackagedThemeMakesTheSkinOfItsBareFile()
    {
        QTemporaryDir dir;
        siswriter::PackagePlan plan;
        plan.name = u"Nature";
        // A larger .mbm elsewhere must not be taken for the theme.
        plan.records = {siswriter::file(u"!:\\system\\apps\\nature\\icons.mbm", siswriter::pattern(200000)),
                        siswriter::file(u"!:\\System\\Skins\\10201234\\nature.mbm", sampleBytes()),
                        siswriter::file(u"", siswriter::text("Thanks for installing"))};
        // This marks the last record, the text without a target path, so that record has to stay
        // at the end of the list.
        plan.records.back().file.fileType = 1;
        const QString package = save(dir.filePath(QStringLiteral("Nature.sis")), siswriter::write(plan).bytes);

        // No skin name is passed here, yet Nature.skin is expected below; the bare run has to be
        // given the name to produce the same file.
        const auto packaged = convert({QStringLiteral("convert"), package, QStringLiteral("--out"), dir.filePath("p")});
        QCOMPARE(packaged.code, 0);
        QVERIFY2(packaged.err.isEmpty(), qPrintable(packaged.err));
        const auto bare = convert({QStringLiteral("convert"), headlesstest::samplePath(), QStringLiteral("--skin-name"),
                                   QStringLiteral("Nature"), QStringLiteral("--out"), dir.filePath("b")});
        QCOMPARE(bare.code, 0);
        for (const char* name : {"EidPic.mbm", "Backgroundimage.mbm", "Menu_Folders.mbm", "Nature.skin"}) {
            const QByteArray one = readFile(dir.filePath(QStringLiteral("p/") + QLatin1String(name)));
            // Two empty results would compare equal, so an empty file is ruled out before the
            // comparison.
            QVERIFY2(!one.isEmpty(), name);
            QCOMPARE(one, readFile(dir.filePath(QStringLiteral("b/") + QLatin1String(name))));
        }
    }

    void badPackagesAreOneLineAndWriteNothing_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("says");
        siswriter::PackagePlan noTheme;
        noTheme.records = {siswriter::file(u"!:\\system\\apps\\x\\x.app", siswriter::pattern(100))};
        // The package is well formed but holds only an application, so the failure comes from its
        // contents. The expected message has to name the file that was found, x.app.
        const auto written = siswriter::write(noTheme).bytes;
        // QByteArray copies these bytes, so the row stays valid after the local buffer is gone.
        QTest::newRow("no theme inside") << QByteArray(reinterpret_cast<const char*>(written.data()),
                                                       static_cast<qsizetype>(written.size()))
                                         << "x.app";
        // The length is given because the data holds zero bytes; without it the array would stop
        // at the first one and keep 4 bytes instead of 16.
        QTest::newRow("Symbian 9") << QByteArray("\x7a\x1a\x20\x10\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00", 16)
                                   << "cannot be converted";
        QTest::newRow("not a package") << QByteArray("plain text") << "not a readable installation package";
    }
    void badPackagesAreOneLineAndWriteNothing()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, says);
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("bad.sis")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        // Closing flushes the content to disk before convert opens the file by its path.
        file.close();
        const auto run = convert({QStringLiteral("convert"), file.fileName(), QStringLiteral("--out"), dir.filePath("o")});
        QCOMPARE(run.code, 1);
        QCOMPARE(run.err.count(QLatin1Char('\n')), 1);
        QVERIFY2(run.err.contains(says), qPrintable(run.err));
        // The test never creates this directory, so finding it would mean convert had started on
        // its output before rejecting the package.
        QVERIFY(!QFileInfo::exists(dir.filePath("o")));
    }
};

// This main sets up a QCoreApplication, so the test runs without a display.
QTEST_GUILESS_MAIN(PackageTest)
#include "tst_package.moc"
