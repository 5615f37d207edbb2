// Stand-ins for the window's seams: a converter runner that finishes when the
// test says so, message and status sinks and an editor launcher that record.
#pragma once

#include "app/editorlauncher.h"
#include "app/messagesink.h"
#include "app/statussink.h"
#include "converter/converterrunner.h"

#include <QList>
#include <QString>
#include <QStringList>

struct FakeRun {
    QString program;
    QStringList arguments;
    QString workingDir;
    ConverterRunner::Done done;
};

class FakeRunner : public ConverterRunner {
public:
    void start(const QString& program, const QStringList& arguments, const QString& workingDir,
               Done done) override
    {
        runs.append({program, arguments, workingDir, std::move(done)});
    }

    // Ends run `index` the way the converter would.
    void finish(qsizetype index, int exitCode, const QString& errorLine = {})
    {
        ConverterResult result;
        result.started = true;
        result.exitCode = exitCode;
        result.errorLine = errorLine;
        end(index, result);
    }
    void end(qsizetype index, const ConverterResult& result) { runs[index].done(result); }

    QList<FakeRun> runs;
};

struct Message {
    QString kind;  // "information" or "warning"
    QString title;
    QString text;
};

class FakeMessages : public MessageSink {
public:
    void information(QWidget*, const QString& title, const QString& text) override
    {
        shown.append({QStringLiteral("information"), title, text});
    }
    void warning(QWidget*, const QString& title, const QString& text) override
    {
        shown.append({QStringLiteral("warning"), title, text});
    }
    QList<Message> shown;
};

class FakeStatus : public StatusSink {
public:
    void showStatus(QWidget*, const QString& text) override { shown.append(text); }
    QStringList shown;
};

class FakeEditor : public EditorLauncher {
public:
    QString editorCommand() const override { return QStringLiteral("stand-in-editor"); }
    void launch(const QString& editor, const QString& path) override { launches.append({editor, path}); }
    QList<QStringList> launches;
};
