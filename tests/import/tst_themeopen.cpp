// SPDX-License-Identifier: GPL-3.0-or-later
// Opening a theme from elsewhere: the name it is loaded under, and never
// replacing a different file of the user's without asking.
#include "import/themeopen.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Opening a theme goes in three steps: a name is derived from the file, a plan is made by
// comparing the theme's bytes with what the folder already holds, and the plan is carried out.
// Planning writes nothing; writeOpenedTheme does, and it returns an empty string on success or the
// reason for a failure. The caller must therefore look at the plan's action before writing.
class ThemeOpenTest : public QObject {
    Q_OBJECT
private slots:
    void namesTheLoadAcceptsAndTheSaveNeverWrites_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain theme") << "/home/me/Nature.mbm" << "Nature";
        QTest::newRow("package") << "Nature.sis" << "Nature";
        QTest::newRow("dots inside") << "my.theme.v2.mbm" << "my.theme.v2";
        // Names of files that a save produces get a suffix, whatever their case, so that saving
        // cannot overwrite the opened theme.
        QTest::newRow("a save output") << "EidPic.mbm" << "EidPic-theme";
        QTest::newRow("a save output in other case") << "backgroundIMAGE.mbm" << "backgroundIMAGE-theme";
        QTest::newRow("the menu file") << "Menu_Folders.sis" << "Menu_Folders-theme";
        QTest::newRow("too short") << "a.mbm" << "a-theme";
        // The hex escape ends before the n, which is not a hex digit, so the string holds the
        // single control character 1.
        QTest::newRow("control character") << QStringLiteral("bad\x01name.mbm") << "bad_name";
    }
    void namesTheLoadAcceptsAndTheSaveNeverWrites()
    {
        QFETCH(QString, file);
        QFETCH(QString, name);
        QCOMPARE(themeNameForFile(file), name);
    }

    void typedNamesLoseTheirExtension()
    {
        QCOMPARE(typedThemeName(QStringLiteral("sample.mbm")), QStringLiteral("sample"));
        QCOMPARE(typedThemeName(QStringLiteral("sample.MBM")), QStringLiteral("sample"));
        QCOMPARE(typedThemeName(QStringLiteral("sample")), QStringLiteral("sample"));
        // Taking the extension off here would leave an empty name, so the text stays as it is.
        QCOMPARE(typedThemeName(QStringLiteral(".mbm")), QStringLiteral(".mbm"));
    }

    void aDifferentFileUnderTheNameIsOnlyReplacedAfterAsking()
    {
        QTemporaryDir dir;
        const QByteArray theme("theme bytes");
        ThemeOpenPlan plan = planThemeOpen(dir.path(), QStringLiteral("/elsewhere/Nature.mbm"), theme);
        QCOMPARE(plan.action, ThemeOpenPlan::Action::Copy);
        QCOMPARE(plan.name, QStringLiteral("Nature"));
        QCOMPARE(writeOpenedTheme(plan, theme), QString());

        // The same call now finds the bytes written above, so there is nothing left to copy.
        plan = planThemeOpen(dir.path(), QStringLiteral("/elsewhere/Nature.mbm"), theme);
        QCOMPARE(plan.action, ThemeOpenPlan::Action::AlreadyThere);

        // Another file of that name (in another case, too) is the user's.
        plan = planThemeOpen(dir.path(), QStringLiteral("/other/NATURE.mbm"), QByteArray("other bytes"));
        QCOMPARE(plan.action, ThemeOpenPlan::Action::AskBeforeReplace);
        // The target keeps the spelling of the file on disk, Nature.mbm, rather than that of the
        // newly opened NATURE.mbm.
        QCOMPARE(plan.target, dir.filePath(QStringLiteral("Nature.mbm")));
        QFile kept(plan.target);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), theme);
    }

    void aFailedWriteSaysWhyAndLeavesNothing()
    {
        // Only the target is filled in, with a folder that does not exist, so the write itself has
        // to fail.
        ThemeOpenPlan plan;
        plan.target = QStringLiteral("/nonexistent-folder-of-ours/Nature.mbm");
        QVERIFY(!writeOpenedTheme(plan, QByteArray("x")).isEmpty());
        QVERIFY(!QFile::exists(plan.target));
    }
};

QTEST_GUILESS_MAIN(ThemeOpenTest)
#include "tst_themeopen.moc"
