// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/headless.h"

#include "cli/headless_conversion.h"
#include "cli/headless_options.h"
#include "cli/list_command.h"
#include "cli/output_check.h"
#include "cli/printable.h"
#include "cli/workers.h"
#include "cli/sis_command.h"
#include "files/folderentries.h"
#include "files/qtpath.h"
#include "picture/imagememory.h"
#include "version/version.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <string>
#include <vector>

#include <signal.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

const QString programName = QStringLiteral("skinbridge");

// Lines from the worker threads, one whole line at a time.
class Reporter {
public:
    Reporter(const HeadlessStreams& streams, bool progress, bool numbers, const std::vector<ThemeJob>& jobs)
        : streams_(streams), progress_(progress), numbers_(numbers), total_(static_cast<qsizetype>(jobs.size())),
          jobs_(jobs)
    {
        // Made while there is memory: a theme that failed for the lack of
        // it can still be named.
        for (const ThemeJob& job : jobs)
            shortOfMemory_.push_back((programName + QStringLiteral(": ") + themeText(job)).toStdString() +
                                     ": out of memory\n");
    }

    void converted(const ThemeJob& job, const ThemeOutcome& outcome, qint64 milliseconds)
    {
        std::lock_guard lock(mutex_);
        ++finished_;
        ++converted_;
        warn(job, outcome.warnings);
        const QString numbers = numbers_ ? QStringLiteral(" [%1]").arg(numbersText(outcome.numbers)) : QString();
        if (progress_) {
            streams_.out << QStringLiteral("[%1/%2] %3 -> %4 (%5 ms)%6")
                                .arg(finished_)
                                .arg(total_)
                                .arg(themeText(job), printable(QDir::toNativeSeparators(typedPathIn(
                                                         job.outputDirAsTyped, job.skinName + QStringLiteral(".skin")))))
                                .arg(milliseconds)
                                .arg(numbers)
                         << Qt::endl;
        } else if (numbers_) {
            streams_.out << themeText(job) << QStringLiteral(":") << numbers << Qt::endl;
        }
    }

    void failed(const ThemeJob& job, const ThemeOutcome& outcome)
    {
        std::lock_guard lock(mutex_);
        ++finished_;
        // The line is made whole before any of it is written, so that a
        // failed allocation leaves no half line for the next one to follow.
        try {
            warn(job, outcome.warnings);
            const QString line = programName + QStringLiteral(": ") + themeText(job) + QStringLiteral(": ") +
                                 outcome.error;
            streams_.err << line << Qt::endl;
        } catch (const std::bad_alloc&) {
            const std::string& said = shortOfMemory_[static_cast<std::size_t>(&job - jobs_.data())];
            files::writeAll(STDERR_FILENO, {reinterpret_cast<const std::uint8_t*>(said.data()), said.size()});
        }
    }

    // The themes not converted, those that failed (each said on its own
    // line) among them: what the output folder lacks.
    void interrupted() { notConverted(QStringLiteral("interrupted")); }
    // The batch ended on an allocation that failed outside a theme's
    // conversion (its report, say).
    void ranOutOfMemory() { notConverted(QStringLiteral("out of memory")); }

private:
    void notConverted(const QString& why)
    {
        std::lock_guard lock(mutex_);
        streams_.err << programName
                     << QStringLiteral(": %1; %2 of %3 themes not converted").arg(why).arg(total_ - converted_).arg(total_)
                     << Qt::endl;
    }

    static QString themeText(const ThemeJob& job)
    {
        return printable(QDir::toNativeSeparators(job.themeAsTyped.isEmpty() ? job.themePath : job.themeAsTyped));
    }

    // "top 003, background 004, bottom 005, small 025,..., large 027,..."
    static QString numbersText(const PictureNumbers& numbers)
    {
        return QStringLiteral("top %1, background %2, bottom %3, small icons %4, large icons %5")
            .arg(numbers.top, numbers.background, numbers.bottom, numbers.smallIcons.join(QLatin1Char(',')),
                 numbers.largeIcons.join(QLatin1Char(',')));
    }

    void warn(const ThemeJob& job, const QStringList& warnings)
    {
        for (const QString& warning : warnings) {
            const QString line = programName + QStringLiteral(": ") + themeText(job) + QStringLiteral(": warning: ") +
                                 warning;
            streams_.err << line << Qt::endl;
        }
    }

    std::mutex mutex_;
    const HeadlessStreams& streams_;
    bool progress_;
    bool numbers_;
    qsizetype total_;
    qsizetype finished_ = 0;
    qsizetype converted_ = 0;
    const std::vector<ThemeJob>& jobs_;
    std::vector<std::string> shortOfMemory_;  // each job's line for a failed allocation
};

// Set by SIGINT / SIGTERM: the themes under way finish (so their workspaces
// are removed and no output is left half-moved), no new one starts.
std::atomic<bool> stopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// When each stop signal first came (CLOCK_MONOTONIC, nanoseconds; 0: not yet).
std::array<std::atomic<long long>, NSIG> firstStopAt{};
static_assert(std::atomic<long long>::is_always_lock_free);

long long monotonicNanoseconds()
{
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);  // safe in a signal handler
    return static_cast<long long>(now.tv_sec) * 1'000'000'000 + now.tv_nsec + 1;
}

// The same signal a second time ends the program at once, the usual way;
// but `timeout` sends its one SIGTERM to the program and then to its process
// group, so the same signal again within a second is that same stop.
void onStopSignal(int signal)
{
    const long long now = monotonicNanoseconds();
    stopRequested.store(true);
    std::atomic<long long>& first = firstStopAt[static_cast<std::size_t>(signal)];
    long long unseen = 0;
    if (first.compare_exchange_strong(unseen, now) || now - first.load() < 1'000'000'000)
        return;
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    ::raise(signal);
}

void installStopHandlers()
{
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        // One ignored when we start stays ignored: `nohup`, or a script's
        // job in the background, asked that it not stop us.
        struct sigaction before {};
        if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN)
            continue;
        sigaction(signal, &action, nullptr);
    }
    // A write past `ulimit -f` then fails with EFBIG, which the run reports
    // as it reports a full disk, instead of ending us half-way.
    std::signal(SIGXFSZ, SIG_IGN);
}

// A reader of a conversion's messages that goes away (`| head`) must not
// end the batch half-way, between a skin's files, nor a refusal with
// another exit code than its own: a write to it fails instead, and the run
// ends as one whose output could not be written.
void keepGoingWhenTheReaderGoes()
{
    std::signal(SIGPIPE, SIG_IGN);
}

// Converts the jobs on the pool's threads; returns how many failed or were
// not started.
int convertAll(const std::vector<ThemeJob>& jobs, WorkerPool& pool, Reporter& reporter)
{
    std::atomic<int> failures{0};
    std::atomic<int> skipped{0};
    pool.run(jobs.size(), [&](size_t index) {
        if (stopRequested.load()) {
            ++skipped;
            return;
        }
        QElapsedTimer clock;
        clock.start();
        const ThemeOutcome outcome = convertTheme(jobs[index]);
        if (outcome.ok) {
            reporter.converted(jobs[index], outcome, clock.elapsed());
        } else {
            ++failures;
            reporter.failed(jobs[index], outcome);
        }
    });
    if (skipped > 0)
        reporter.interrupted();
    return failures + skipped;
}

int badArguments(const HeadlessStreams& streams, const QString& error)
{
    // One line, as every failure is; the hint rides along on it.
    streams.err << programName << QStringLiteral(": ") << error << QStringLiteral(" (see `%1 --help`)").arg(programName)
                << Qt::endl;
    return exitBadArguments;
}

// Every failure is reported as one line of ours; Qt's own warnings (an image
// reader's allocation limit, a missing plugin) would only interleave with
// them. A fatal message still ends the program, and says why.
void dropQtWarnings(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (message.startsWith(QLatin1String("QImage: out of memory")))
        noteImageMemoryRanOut();
    if (type != QtFatalMsg)
        return;
    std::fprintf(stderr, "%s: %s\n", qPrintable(programName), qPrintable(message));
    std::abort();
}

// The worker threads each allocate and free a few MB per theme. By default
// the allocator hands large blocks back to the system and grows and shrinks
// each thread's heap by small steps, and every such step takes the process's
// memory-map lock that all threads' page faults wait on: in a batch the
// threads then spend most of their time waiting for each other. So a heap
// grows by large steps and keeps what a usual theme takes. What a large
// theme took beyond that goes back when it is freed: a thread keeping it
// for good would, over fifteen threads, hold many times what the batch
// needs at any moment.
//
// Each thread's heap of its own also takes 64 MiB of the address space when
// it is made: under `ulimit -v` a few of them took it all, and every theme
// failed. With a bound on the address space the threads share fewer heaps,
// one for each 128 MiB of the bound (with one heap for a 400 MB bound, a
// few large themes that failed made every later theme fail too).
void keepMemoryBetweenThemes()
{
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 8 << 20);
    mallopt(M_TOP_PAD, 4 << 20);
    rlimit addressSpace {};
    if (::getrlimit(RLIMIT_AS, &addressSpace) == 0 && addressSpace.rlim_cur != RLIM_INFINITY)
        mallopt(M_ARENA_MAX, static_cast<int>(std::clamp<rlim_t>(addressSpace.rlim_cur >> 27, 1, 64)));
#endif
}

// A thread's stack takes its whole size from the address space when the
// thread starts, 8 MiB by default (the stack limit), and a batch's threads
// use a small part of it (they convert with a stack of 128 KiB). Under
// `ulimit -v` fifteen of them took most of what the run was allowed, and
// Qt, which does not check its small allocations, crashed on the first that
// failed; with 2 MiB each the same batch converts every theme.
void keepThreadStacksSmall()
{
#if defined(__GLIBC__)
    constexpr std::size_t enough = std::size_t{2} << 20;
    pthread_attr_t attributes;
    if (pthread_getattr_default_np(&attributes) != 0)
        return;
    std::size_t size = 0;
    pthread_attr_getstacksize(&attributes, &size);
    if (size == 0 || size > enough) {
        pthread_attr_setstacksize(&attributes, enough);
        pthread_setattr_default_np(&attributes);
    }
    pthread_attr_destroy(&attributes);
#endif
}

// A listing or a help text that did not reach its file (a full disk, an
// output the caller closed) is a failed run, not a success.
int withOutputChecked(int code, QTextStream& out, const QFile& file, QTextStream& err)
{
    out.flush();
    if (file.error() == QFileDevice::NoError)
        return code;
    err << programName << QStringLiteral(": cannot write to standard output: ") << file.errorString() << Qt::endl;
    return code == exitAllConverted ? exitSomeFailed : code;
}

}  // namespace

bool isHeadlessCommand(int argc, char* argv[])
{
    // Options may come before the command, as the usage line shows them
    // ("skinbridge [options] convert THEME.mbm"); the window itself takes no
    // arguments of these names.
    for (int i = 1; i < argc; ++i) {
        if (!argv[i])
            continue;
        for (const char* word : {"convert", "list", "sis", "--help", "-h", "--version", "-v"}) {
            if (std::strcmp(argv[i], word) == 0)
                return true;
        }
    }
    return false;
}

namespace {

int headlessMainUnguarded(int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i) {
        if (!isUtf8(argv[i])) {
            std::fprintf(stderr, "%s: \"%s\" is not UTF-8, and arguments are read as UTF-8 (a file of that name: rename it; "
                         "see `%s --help`)\n",
                         qPrintable(programName), qPrintable(printableBytes(argv[i])), qPrintable(programName));
            return exitBadArguments;
        }
    }
    qInstallMessageHandler(dropQtWarnings);
    keepMemoryBetweenThemes();
    keepThreadStacksSmall();
    installStopHandlers();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(programName);
    QCoreApplication::setApplicationVersion(QString::fromLatin1(skinbridgeVersion));
    // Written through at once, so that a write that fails is seen, and why.
    QFile standardOutput;
    standardOutput.open(STDOUT_FILENO, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::DontCloseHandle);
    QTextStream out(&standardOutput);
    QTextStream err(stderr);
    const HeadlessStreams streams{out, err, isatty(STDOUT_FILENO) != 0};
    const int code = runHeadless(QCoreApplication::arguments(), streams);
    return withOutputChecked(code, out, standardOutput, err);
}

}  // namespace

int headlessMain(int argc, char* argv[])
{
    try {
        return headlessMainUnguarded(argc, argv);
    } catch (const std::bad_alloc&) {
        // Outside a theme's conversion, which reports it as its own failure.
        std::fputs("skinbridge: out of memory\n", stderr);
        return exitSomeFailed;
    }
}

int runHeadless(const QStringList& arguments, const HeadlessStreams& streams)
{
    if (arguments.size() > 1 && arguments.at(1) == QLatin1String("list"))
        return runList(arguments, streams);
    if (isSisCommand(arguments))
        return runSisCommand(arguments, streams);
    const ParsedArguments parsed = parseHeadlessArguments(arguments);
    if (!parsed.ok) {
        keepGoingWhenTheReaderGoes();  // the exit code is what a script reads
        return badArguments(streams, parsed.error);
    }
    const HeadlessOptions& options = parsed.options;
    if (options.action == HeadlessOptions::Action::Help) {
        streams.out << parsed.helpText << Qt::flush;
        return exitAllConverted;
    }
    if (options.action == HeadlessOptions::Action::Version) {
        streams.out << programName << QLatin1Char(' ') << QString::fromLatin1(skinbridgeVersion) << Qt::endl;
        return exitAllConverted;
    }

    keepGoingWhenTheReaderGoes();
    WorkerPool pool(options.jobs);
    const PlannedJobs planned = planJobs(options, pool);
    if (!planned.ok)
        return badArguments(streams, planned.error);
    if (const std::optional<QString> clash = findOutputClash(planned.jobs, pool))
        return badArguments(streams, *clash);
    if (const std::optional<QString> misnamed = previewFormatProblem(options))
        return badArguments(streams, *misnamed);
    if (const std::optional<QString> error = checkNumbersAgainstThemes(planned.jobs, pool))
        return badArguments(streams, *error);
    const bool progress = streams.terminal && !options.quiet;
    Reporter reporter(streams, progress, options.verbose || (options.pickBySize && progress), planned.jobs);
    // A batch's themes each go into a folder of their own inside --out; the
    // job that made --out cannot take it away again while the others still
    // work in it, so when none succeeded the batch removes it, if empty.
    const bool outWasThere = QFileInfo::exists(options.outDir);
    int failures = 0;
    try {
        failures = convertAll(planned.jobs, pool, reporter);
    } catch (const std::bad_alloc&) {
        reporter.ranOutOfMemory();
        return exitSomeFailed;
    }
    if (!outWasThere && failures == static_cast<int>(planned.jobs.size()) && planned.jobs.size() > 1)
        ::rmdir(files::toPath(options.outDir).c_str());
    return failures == 0 ? exitAllConverted : exitSomeFailed;
}
