// SPDX-License-Identifier: GPL-3.0-or-later
// A stop signal ends the window's event loop normally (so the window cleans
// up at exit) instead of killing the process.
#include "app/quitonsignal.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <csignal>

class TestQuitOnSignal : public QObject {
    Q_OBJECT
private slots:
    void stopSignalEndsTheEventLoop_data();
    void stopSignalEndsTheEventLoop();
    void stopSignalClosesABoxShownBeforeTheEventLoop();
};

void TestQuitOnSignal::stopSignalEndsTheEventLoop_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM, as at logout") << SIGTERM;
    QTest::newRow("SIGINT, Ctrl+C") << SIGINT;
    QTest::newRow("SIGHUP, the terminal closed") << SIGHUP;
}

void TestQuitOnSignal::stopSignalEndsTheEventLoop()
{
    QFETCH(int, signal);
    quitOnStopSignals(*QCoreApplication::instance());
    bool timedOut = false;
    QObject rowScope;  // takes this row's timers with it
    QTimer::singleShot(0, &rowScope, [signal] { std::raise(signal); });
    QTimer::singleShot(10000, &rowScope, [&timedOut] {
        timedOut = true;
        QCoreApplication::exit(1);
    });

    QCOMPARE(QCoreApplication::exec(), 0);
    QVERIFY(!timedOut);
}

// At start-up a box (the program folder in use) runs before the event loop:
// the signal closes it, where it was swallowed and the box stayed.
void TestQuitOnSignal::stopSignalClosesABoxShownBeforeTheEventLoop()
{
    quitOnStopSignals(*QCoreApplication::instance());
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Ошибка"), QStringLiteral("Папка уже используется"));
    bool timedOut = false;
    QTimer::singleShot(0, &box, [] { std::raise(SIGTERM); });
    QTimer::singleShot(10000, &box, [&] {
        timedOut = true;
        box.close();
    });
    box.exec();
    QVERIFY(!timedOut);
}

QTEST_MAIN(TestQuitOnSignal)
#include "tst_quitonsignal.moc"
