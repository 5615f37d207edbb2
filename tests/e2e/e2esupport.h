// SPDX-License-Identifier: GPL-3.0-or-later
// A program folder with the real converter and the bundled sample theme in
// it, and loading that theme in a window the way a user does.
#pragma once

#include "support/fakes.h"

#include "app/form1.h"
#include "converter/converterprogram.h"

#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

namespace e2e {

// The converter unpacks a whole theme: give it time on a slow machine.
inline constexpr int slowStepMs = 60000;

// Copies bmconv and sample.mbm from the build's program folder into `dir`.
inline bool setUpProgramFolder(const QString& dir)
{
    const QString built = QStringLiteral(SKINBRIDGE_PROGRAM_DIR);
    const QString converter = converterProgram(dir);
    return QFile::copy(converterProgram(built), converter) &&
           QFile::setPermissions(converter, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner) &&
           QFile::copy(built + QStringLiteral("/sample.mbm"), dir + QStringLiteral("/sample.mbm"));
}

// Types "sample", presses the load button and waits until the pictures are
// composed, the icons imported and saving is enabled.
inline void loadSample(Form1& form, const FakeMessages& messages)
{
    form.findChild<QLineEdit*>(QStringLiteral("Text2"))->setText(QStringLiteral("sample"));
    form.Command1_Click();
    auto* loadPic = form.findChild<QTimer*>(QStringLiteral("loadPic"));
    auto* timer1 = form.findChild<QTimer*>(QStringLiteral("Timer1"));
    auto* timer3 = form.findChild<QTimer*>(QStringLiteral("Timer3"));
    auto* save = form.findChild<QWidget*>(QStringLiteral("Command3"));
    QTRY_VERIFY_WITH_TIMEOUT(timer1->isActive(), slowStepMs);
    QTRY_VERIFY_WITH_TIMEOUT(!loadPic->isActive() && !timer3->isActive() && save->isEnabled(), 5000);
    QVERIFY2(messages.shown.isEmpty(), qPrintable(messages.shown.value(0).text));
}

}  // namespace e2e
