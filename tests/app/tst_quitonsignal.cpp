// SPDX-License-Identifier: GPL-3.0-or-later
// A stop signal ends the window's event loop normally (so the window cleans
// up at exit) instead of killing the process.
#include "app/quitonsignal.h"

#include <QCoreApplication>
#include <QTest>
#include <QTimer>

#include <csignal>

class TestQuitOnSignal : public QObject {
    Q_OBJECT
private slots:
    void stopSignalEndsTheEventLoop_data();
    void stopSignalEndsTheEventLoop();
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

QTEST_GUILESS_MAIN(TestQuitOnSignal)
#include "tst_quitonsignal.moc"
