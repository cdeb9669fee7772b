/*
 * Keeps a worker process running and hands it image jobs as JSON lines on its standard input, one
 * at a time. applyBackground() queues the job on workChain_; applyOnce() gets a worker from
 * ensureStarted(), writes the line and waits for the reply, which onWorkerStdout() delivers
 * through pendingRequest_. generation_ numbers the workers, so that output and exits of an earlier
 * one are ignored. start() records the worker's process id, by which a later start can find and
 * end a left-over worker. Replies arrive through Qt signals, so waiting needs a running event
 * loop.
 */
#include "app/devices/background_processor_client.h"

#include "app/devices/booth_log.h"
#include "app/devices/local_timestamp.h"
#include "platform/owned_process.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QElapsedTimer>
#include <QProcess>
#include <QtConcurrent/QtConcurrentRun>
#include <fstream>
#include <system_error>
#include <unistd.h>

namespace mivo::devices {

namespace fs = std::filesystem;
using Reason = BackgroundProcessorFailureReason;

namespace {

constexpr char kReadyLine[] = "@@MIVO_READY@@";
constexpr char kResultMarker[] = "@@MIVO_RESULT@@ ";
// Must equal the length of kResultMarker with its trailing space: 15 characters and the space make
// 16. onWorkerStdout() cuts the JSON off at this offset.
constexpr int kResultMarkerLength = 16;
constexpr auto kExitWait = std::chrono::seconds(3);
constexpr char kLogFile[] = "background-processor.log";
constexpr char kPidFile[] = "background-processor.pid";

// A pending request learns through this that its worker exited.
struct WorkerDied {};

QString quoted(const QString& text) {
    return QStringLiteral("\"") + text + QStringLiteral("\"");
}

// Rethrows the stored exception to learn its type. The client's own exception derives from
// std::runtime_error, so its handler has to stand before the general one.
QString errorText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const BackgroundProcessorException& exception) {
        return exception.error();
    } catch (const std::exception& exception) {
        return QString::fromStdString(exception.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// Packs the exception for a completion's fail(), so that it is thrown in the coroutine that waits
// and not in the signal handler that found the failure.
std::exception_ptr failure(const QString& text, Reason reason, std::exception_ptr cause = nullptr) {
    return std::make_exception_ptr(BackgroundProcessorException(text, reason, std::move(cause)));
}

// Waits at most timeout for the process to end; true when it has. The wait is built on the
// process's own signals, so a process that is deleted meanwhile simply counts as ended.
QCoro::Task<bool> waitForExit(QPointer<QProcess> process, std::chrono::milliseconds timeout) {
    // A process that has already ended sends no further finished signal, so waiting for one would
    // only run into the time-out.
    if (!process || process->state() == QProcess::NotRunning) {
        co_return true;
    }
    support::PendingCompletion<std::monostate> exited;
    QObject::connect(process, &QProcess::finished, process,
                     [exited]() mutable { exited.complete({}); });
    QObject::connect(process, &QObject::destroyed, [exited]() mutable { exited.complete({}); });
    const std::optional<std::monostate> ended = co_await exited.wait(timeout);
    co_return ended.has_value();
}

// Starts the process and waits until it runs; false when it could not be started.
QCoro::Task<bool> startProcess(QPointer<QProcess> process) {
    support::PendingCompletion<bool> started;
    // Both signals are connected before start(), so a result reported from within that call is not
    // missed.
    QObject::connect(process, &QProcess::started, process,
                     [started]() mutable { started.complete(true); });
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [started](QProcess::ProcessError error) mutable {
                         // Other errors, such as a crash, can come after the process has started
                         // and do not answer the question asked here.
                         if (error == QProcess::FailedToStart) {
                             started.complete(false);
                         }
                     });
    process->start();
    const std::optional<bool> outcome = co_await started.wait(std::chrono::milliseconds(-1));
    co_return outcome.value_or(false);
}

// Strips "\n" as well as "\r\n". Decoding happens on the complete line, so a UTF-8 character that
// arrived in two pieces is whole again.
QString chomp(QByteArray line) {
    while (line.endsWith('\n') || line.endsWith('\r')) {
        line.chop(1);
    }
    return QString::fromUtf8(line);
}

} // namespace

QString toString(BackgroundProcessorFailureReason reason) {
    switch (reason) {
    case Reason::notFound:
        return QStringLiteral("BackgroundProcessorFailureReason.notFound");
    case Reason::timedOut:
        return QStringLiteral("BackgroundProcessorFailureReason.timedOut");
    case Reason::processingFailed:
        return QStringLiteral("BackgroundProcessorFailureReason.processingFailed");
    }
    return {};
}

// The text is kept as a QString beside what(), so error() returns it without a conversion back.
BackgroundProcessorException::BackgroundProcessorException(const QString& error,
                                                           BackgroundProcessorFailureReason reason,
                                                           std::exception_ptr cause)
    : std::runtime_error(error.toStdString()), error_(error), cause_(std::move(cause)),
      reason_(reason) {}

// Looks for a built program in every folder before it considers the Python script in any. So a
// program in the worker folder wins over a script in the install folder. The script runs through
// the configured interpreter and becomes its first argument.
std::optional<ProcessorCommand> findProcessorCommand(const BackgroundProcessorLocation& location) {
    std::vector<fs::path> folders{location.installFolder};
    // The same folder twice would only repeat the checks.
    if (location.workerFolder && *location.workerFolder != location.installFolder) {
        folders.push_back(*location.workerFolder);
    }
    std::error_code error;
    // The overload with an error code makes a path that cannot be examined count as no program
    // instead of throwing. A regular file without execute permission is passed over too.
    const auto isProgram = [&](const fs::path& file) {
        return fs::is_regular_file(file, error) && ::access(file.c_str(), X_OK) == 0;
    };
    for (const fs::path& folder : folders) {
        for (const fs::path& candidate :
             {folder / "tools" / "background_processor", folder / "background_processor"}) {
            if (isProgram(candidate)) {
                return ProcessorCommand{QString::fromStdString(candidate.string()), {}};
            }
        }
    }
    for (const fs::path& folder : folders) {
        const fs::path script = folder / "apps" / "bg_removal" / "main.py";
        if (fs::is_regular_file(script, error)) {
            return ProcessorCommand{location.interpreter,
                                    {QString::fromStdString(script.string())}};
        }
    }
    return std::nullopt;
}

LocalBackgroundProcessorClient::Options LocalBackgroundProcessorClient::defaultOptions() {
    Options options;
    options.location.installFolder = QCoreApplication::applicationDirPath().toStdString();
    options.logFolder = BoothLogWriter::defaultFolder(platform::KnownFolders());
    return options;
}

LocalBackgroundProcessorClient::LocalBackgroundProcessorClient(Options options, QObject* parent)
    : QObject(parent), options_(std::move(options)) {
    // The first request waits for the link before it like any other, so the chain has to begin
    // with a completed one.
    workChain_.complete({});
}

LocalBackgroundProcessorClient::~LocalBackgroundProcessorClient() {
    // Makes the handlers treat the old worker's output and exit as outdated, because
    // waitForFinished() below can still emit its signals while this object is being destroyed.
    ++generation_;
    if (worker_) {
        worker_->kill();
        worker_->waitForFinished(std::chrono::milliseconds(kExitWait).count());
    }
}

// Opens the file anew for each line, so no handle is held between lines and the folder is created
// again if it has gone.
void LocalBackgroundProcessorClient::log(const QString& message) const {
    // Its own log, not rotated and without breadcrumbs; a line that cannot be written is lost.
    std::error_code error;
    fs::create_directories(options_.logFolder, error);
    std::ofstream out(options_.logFolder / kLogFile, std::ios::app | std::ios::binary);
    const auto now = std::chrono::system_clock::now();
    out << isoTimestampLocal(now) << " timestamp_ms=" << epochMilliseconds(now) << ' '
        << message.toStdString() << '\n';
}

fs::path LocalBackgroundProcessorClient::pidFile() const {
    return options_.logFolder / kPidFile;
}

QCoro::Task<> LocalBackgroundProcessorClient::applyBackground(QString backgroundPath,
                                                              QString inputPath,
                                                              QString outputPath) {
    // Join the end of the chain now, at the call, so that requests run in call order.
    const support::PendingCompletion<std::monostate> previous = workChain_;
    // Each call waits for the link it found and leaves its own for the next. With calls A, B and
    // C, B waits for A's link and C for B's, so a single pendingRequest_ slot is enough.
    support::PendingCompletion<std::monostate> mine;
    workChain_ = mine;
    co_await previous.wait(std::chrono::milliseconds(-1));
    std::exception_ptr error;
    try {
        co_await applyOnce(true, backgroundPath, inputPath, outputPath);
    } catch (...) {
        error = std::current_exception();
    }
    // Completed after a failure too and before the rethrow; otherwise one failed request would
    // block all later ones.
    mine.complete({});
    if (error) {
        std::rethrow_exception(error);
    }
}

// Starts the worker ahead of the first request. A failure is only logged, since the next request
// goes through ensureStarted() again and reports its own error.
QCoro::Task<> LocalBackgroundProcessorClient::warmUp() {
    try {
        co_await ensureStarted();
    } catch (...) {
        log(QStringLiteral("warmup_failed error=") + quoted(errorText(std::current_exception())));
    }
}

QCoro::Task<> LocalBackgroundProcessorClient::stop() {
    // Raised before anything else, so that whatever the old worker still sends, its exit included,
    // no longer touches the state of a later one.
    ++generation_;
    QPointer<QProcess> worker = worker_;
    worker_ = nullptr;
    startInProgress_.reset();
    if (readySignal_) {
        readySignal_->fail(
            failure(QStringLiteral("Background worker stopped."), Reason::processingFailed));
        readySignal_.reset();
    }
    if (pendingRequest_) {
        auto request = *pendingRequest_;
        pendingRequest_.reset();
        request.fail(std::make_exception_ptr(WorkerDied{}));
    }
    if (!worker) {
        co_return;
    }
    log(QStringLiteral("worker_stop pid=%1").arg(worker->processId()));
    // Closing its input lets the worker see the end of the job stream and leave by itself; kill()
    // comes only when kExitWait has passed.
    worker->closeWriteChannel();
    const bool exited = co_await waitForExit(worker, kExitWait);
    // Checked again after the wait, because the finished handler may have had the process deleted
    // meanwhile.
    if (!exited && worker && worker->state() != QProcess::NotRunning) {
        worker->kill();
    }
}

QCoro::Task<QProcess*> LocalBackgroundProcessorClient::ensureStarted() {
    if (!worker_) {
        if (startInProgress_) {
            // Somebody else is starting it: share that start and its outcome.
            const Ready starting = *startInProgress_;
            co_await starting.wait(std::chrono::milliseconds(-1));
        } else {
            // Stored before start() first suspends. While start() is still clearing away a stray,
            // worker_ is null, and this is how a second caller learns that a start is under way.
            Ready starting;
            startInProgress_ = starting;
            std::exception_ptr error;
            try {
                co_await this->start();
            } catch (...) {
                error = std::current_exception();
            }
            // stop() may have forgotten this start and another may have begun since.
            if (startInProgress_ == starting) {
                startInProgress_.reset();
            }
            // The signal is settled on both paths, so callers that share this start are released
            // with the same outcome as the one who began it.
            if (error) {
                starting.fail(error);
                std::rethrow_exception(error);
            }
            starting.complete({});
        }
    }
    // Looked at again because the worker may have exited or been stopped between its start and the
    // moment this coroutine goes on.
    if (!worker_) {
        throw BackgroundProcessorException(
            QStringLiteral("Background worker could not be started."), Reason::notFound);
    }
    co_return worker_.data();
}

QCoro::Task<> LocalBackgroundProcessorClient::killStrayWorkers() {
    // Only a worker that this program started and recorded is ever ended, never one by name.
    const std::optional<ProcessorCommand> command = findProcessorCommand(options_.location);
    // The program path goes to endOwnedProcess() together with the pid file; without a command
    // there is none to pass.
    if (!command) {
        co_return;
    }
    const fs::path file = pidFile();
    const fs::path program = command->executable.toStdString();
    // Ending a stray waits up to its grace: off the UI thread. (The future is made before it is
    // awaited: GCC 12 destroys a lambda's captures twice when it is a temporary of co_await.)
    QFuture<platform::OwnedProcessEnd> ending = QtConcurrent::run([file, program] {
        // A clean-up that throws is treated like a missing pid file, so it does not keep the new
        // worker from starting.
        try {
            return platform::endOwnedProcess(file, program);
        } catch (...) {
            return platform::OwnedProcessEnd::noPidFile;
        }
    });
    const platform::OwnedProcessEnd ended = co_await ending;
    if (ended == platform::OwnedProcessEnd::ended) {
        log(QStringLiteral("killed_stray_workers"));
    }
}

// Brings up one worker: end a stray, find the command, connect the handlers, start the process,
// record its id, then wait for the ready line. Every failure ends in the catch block at the
// bottom, which undoes what was done and passes the error on to ensureStarted().
QCoro::Task<> LocalBackgroundProcessorClient::start() {
    QPointer<QProcess> process;
    try {
        co_await killStrayWorkers();
        const std::optional<ProcessorCommand> command = findProcessorCommand(options_.location);
        if (!command) {
            log(QStringLiteral("command_not_found"));
            throw BackgroundProcessorException(
                QStringLiteral("Background processor command was not found."), Reason::notFound);
        }
        QStringList arguments = command->arguments;
        // The worker is told this program's process id along with the serve mode.
        arguments << QStringLiteral("serve") << QStringLiteral("--parent-pid")
                  << QString::number(QCoreApplication::applicationPid());
        log(QStringLiteral("worker_start executable=") + quoted(command->executable) +
            QStringLiteral(" args=") + quoted(arguments.join(QLatin1Char(' '))));

        process = new QProcess(this);
        process->setProgram(command->executable);
        process->setArguments(arguments);
        // The handlers below capture this number by value and compare it with the current one,
        // which is how they notice that their worker has been replaced.
        const int generation = ++generation_;
        Ready ready;
        readySignal_ = ready;
        worker_ = process;

        // Whole lines only: a line may arrive in several pieces.
        auto outLines = std::make_shared<QByteArray>();
        auto errLines = std::make_shared<QByteArray>();
        const auto takeLines = [](QByteArray& buffer, const QByteArray& more) {
            buffer += more;
            QStringList lines;
            // Takes out complete lines and keeps the rest: "ab\ncd" gives "ab" and leaves "cd"
            // until its line end arrives.
            for (qsizetype end = buffer.indexOf('\n'); end >= 0; end = buffer.indexOf('\n')) {
                lines << chomp(buffer.left(end + 1));
                buffer.remove(0, end + 1);
            }
            return lines;
        };
        connect(process, &QProcess::readyReadStandardOutput, this,
                [this, process, generation, outLines, takeLines] {
                    if (!process) {
                        return;
                    }
                    for (const QString& line :
                         takeLines(*outLines, process->readAllStandardOutput())) {
                        onWorkerStdout(generation, line);
                    }
                });
        connect(process, &QProcess::readyReadStandardError, this,
                [this, process, generation, errLines, takeLines] {
                    if (!process) {
                        return;
                    }
                    for (const QString& line :
                         takeLines(*errLines, process->readAllStandardError())) {
                        if (generation == generation_) {
                            log(QStringLiteral("stderr ") + line);
                        }
                    }
                });
        // Connected to every process, whatever its generation: onWorkerExit() ignores an outdated
        // one, but the object still has to be deleted. deleteLater() is used because the process
        // is just emitting this signal.
        connect(process, &QProcess::finished, this, [this, process, generation](int exitCode) {
            onWorkerExit(generation, exitCode);
            if (process) {
                process->deleteLater();
            }
        });
        connect(process, &QProcess::errorOccurred, this, [process](QProcess::ProcessError error) {
            // A program that never started sends no exit notice; its start fails below.
            if (error == QProcess::FailedToStart && process) {
                process->deleteLater();
            }
        });

        const bool started = co_await startProcess(process);
        // The process may be gone as well as not started, so its error text is read only while the
        // pointer still holds.
        if (!started || !process) {
            throw std::runtime_error(
                (process ? process->errorString() : QStringLiteral("worker process ended"))
                    .toStdString());
        }
        try {
            platform::writePidFile(pidFile(), static_cast<pid_t>(process->processId()));
        } catch (const std::exception&) {
            // Without its record the worker is still usable; it is only not found as a stray.
        }

        // Ends in one of three ways: the ready line completes it, an exit before that line makes
        // it throw through onWorkerExit(), and silence beyond readyTimeout gives an empty result.
        const std::optional<std::monostate> isReady = co_await ready.wait(options_.readyTimeout);
        if (!isReady) {
            log(QStringLiteral("worker_ready_timeout"));
            throw BackgroundProcessorException(
                QStringLiteral("Background worker did not become ready in time."),
                Reason::timedOut);
        }
        log(QStringLiteral("worker_ready generation=%1 pid=%2")
                .arg(generation)
                .arg(process ? process->processId() : 0));
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        // A worker that started but did not become ready must not live on unobserved. The pointer
        // is null when the failure came before the process was created.
        if (process && process->state() != QProcess::NotRunning) {
            process->kill();
        }
        // Cleared only if it still names this process, as another start may have put its own
        // worker there during the waits above.
        if (worker_ == process) {
            worker_ = nullptr;
        }
        std::rethrow_exception(error);
    }
}

// Sorts the worker's lines into the ready signal, the reply to the pending request and plain text,
// which goes to the log. Replies carry no request id here: a result belongs to whatever request is
// pending, which holds because requests run one after another.
void LocalBackgroundProcessorClient::onWorkerStdout(int generation, const QString& line) {
    if (generation != generation_) {
        return;
    }
    // The whole line has to match; a longer line that merely begins this way is logged like other
    // text.
    if (line == QLatin1String(kReadyLine)) {
        if (readySignal_) {
            readySignal_->complete({});
        }
        return;
    }
    if (line.startsWith(QLatin1String(kResultMarker))) {
        if (!pendingRequest_) {
            return;
        }
        // Taken out of the slot before it is settled, so that the slot is already free when the
        // waiting coroutine goes on. A second result line then finds nothing pending and is
        // dropped.
        Reply request = *pendingRequest_;
        pendingRequest_.reset();
        if (request.isSettled()) {
            return;
        }
        const std::string text = line.mid(kResultMarkerLength).toStdString();
        try {
            nlohmann::json reply = nlohmann::json::parse(text);
            // Valid JSON such as 5 or [] is refused as well, because applyOnce() looks up keys in
            // the reply.
            if (!reply.is_object()) {
                throw std::runtime_error("the reply is not a JSON object");
            }
            request.complete(std::move(reply));
        } catch (const std::exception& error) {
            request.fail(failure(QStringLiteral("Malformed worker response: ") +
                                     QString::fromStdString(error.what()),
                                 Reason::processingFailed));
        }
        return;
    }
    log(QStringLiteral("stdout ") + line);
}

// Handles an exit that was not asked for. A start still waiting for the ready line fails at once
// instead of sitting out its time-out, and a pending request gets WorkerDied, on which applyOnce()
// decides about a second try.
void LocalBackgroundProcessorClient::onWorkerExit(int generation, int exitCode) {
    if (generation != generation_) {
        return;
    }
    log(QStringLiteral("worker_exited code=%1").arg(exitCode));
    worker_ = nullptr;
    if (readySignal_ && !readySignal_->isSettled()) {
        readySignal_->fail(failure(
            QStringLiteral("Background worker exited before becoming ready."), Reason::notFound));
    }
    if (pendingRequest_) {
        Reply request = *pendingRequest_;
        pendingRequest_.reset();
        request.fail(std::make_exception_ptr(WorkerDied{}));
    }
}

// Ends the worker without a grace period, for when it no longer answers or its input is in doubt.
// The raised generation_ discards what it still sends, and the finished handler from start()
// deletes the process object.
QCoro::Task<> LocalBackgroundProcessorClient::killProcess() {
    ++generation_;
    QPointer<QProcess> worker = worker_;
    worker_ = nullptr;
    if (readySignal_) {
        Ready ready = *readySignal_;
        readySignal_.reset();
        ready.fail(failure(QStringLiteral("Background worker stopped."), Reason::processingFailed));
    }
    if (!worker || worker->state() == QProcess::NotRunning) {
        co_return;
    }
    worker->kill();
    // Lets the old process go before the caller starts a new one, but for no longer than
    // kExitWait.
    co_await waitForExit(worker, kExitWait);
}

// Carries out one request, with at most one restart: a failed write or a worker that dies leads to
// a second call with retryAllowed false, which throws on the same failure. A time-out or an error
// reported by the worker is not tried again.
QCoro::Task<> LocalBackgroundProcessorClient::applyOnce(bool retryAllowed, QString backgroundPath,
                                                        QString inputPath, QString outputPath) {
    QElapsedTimer stopwatch;
    stopwatch.start();
    // Held in a QPointer from here on, so that a process deleted later reads as null and not as a
    // dangling pointer.
    QPointer<QProcess> worker = co_await ensureStarted();

    Reply request;
    // Registered before the line is written, so a reply cannot arrive without a request to receive
    // it.
    pendingRequest_ = request;
    nlohmann::ordered_json line;
    line["input"] = inputPath.toStdString();
    line["background"] = backgroundPath.toStdString();
    line["output"] = outputPath.toStdString();
    // dump() without indentation escapes line breaks inside strings, so the newline added here is
    // the only one and marks the end of the request.
    const QByteArray bytes = QByteArray::fromStdString(line.dump() + "\n");
    const bool written =
        worker && worker->state() == QProcess::Running && worker->write(bytes) == bytes.size();
    if (!written) {
        const QString error =
            worker ? worker->errorString() : QStringLiteral("worker process ended");
        // The comparison makes sure that only this request's own entry is cleared, not one that
        // has taken the slot since.
        if (pendingRequest_ == request) {
            pendingRequest_.reset();
        }
        if (retryAllowed) {
            log(QStringLiteral("request_write_failed restarting error=") + quoted(error));
            // A line that was accepted only in part could run into the next one, so the worker is
            // replaced rather than reused.
            co_await killProcess();
            co_await applyOnce(false, backgroundPath, inputPath, outputPath);
            co_return;
        }
        const auto cause = std::make_exception_ptr(std::runtime_error(error.toStdString()));
        throw BackgroundProcessorException(QStringLiteral("Background worker is not available: ") +
                                               error,
                                           Reason::notFound, cause);
    }

    std::optional<nlohmann::json> reply;
    // A flag carries the news out of the handler, because C++ does not allow co_await inside a
    // catch block and the restart below needs it.
    bool died = false;
    try {
        reply = co_await request.wait(options_.requestTimeout);
    } catch (const WorkerDied&) {
        died = true;
    } catch (...) {
        if (pendingRequest_ == request) {
            pendingRequest_.reset();
        }
        throw;
    }
    if (pendingRequest_ == request) {
        pendingRequest_.reset();
    }
    if (died) {
        if (retryAllowed) {
            log(QStringLiteral("worker_died_midrequest restarting"));
            co_await killProcess();
            co_await applyOnce(false, backgroundPath, inputPath, outputPath);
            co_return;
        }
        throw BackgroundProcessorException(
            QStringLiteral("Background worker exited before finishing."), Reason::processingFailed);
    }
    // No reply within requestTimeout. The worker has to go, because its late result would
    // otherwise be taken for the answer to the next request.
    if (!reply) {
        log(QStringLiteral("request_timeout ms=%1").arg(stopwatch.elapsed()));
        co_await killProcess();
        const auto cause = std::make_exception_ptr(std::runtime_error("request time-out"));
        throw BackgroundProcessorException(QStringLiteral("Background processing timed out."),
                                           Reason::timedOut, cause);
    }

    const auto ok = reply->find("ok");
    // Only a JSON true counts as success; a missing key, 1 or "true" goes on to the failure text
    // below.
    if (ok != reply->end() && ok->is_boolean() && ok->get<bool>()) {
        std::error_code error;
        const fs::path output = outputPath.toStdString();
        // The worker's word is not enough: the output has to exist before the caller is told that
        // it succeeded.
        if (!fs::exists(output, error)) {
            throw BackgroundProcessorException(
                QStringLiteral(
                    "Background processor finished but did not create the output image."),
                Reason::processingFailed);
        }
        const auto size = fs::file_size(output, error);
        log(QStringLiteral("apply_done ms=%1 output_bytes=%2")
                .arg(stopwatch.elapsed())
                .arg(error ? -1 : static_cast<qint64>(size)));
        co_return;
    }
    // A string is used as it stands, and another value is shown as JSON: {"error": {"code": 5}}
    // gives {"code":5}. A missing or null error leaves the general text.
    const auto message = reply->find("error");
    QString text = QStringLiteral("Background processing failed.");
    if (message != reply->end() && !message->is_null()) {
        text = QString::fromStdString(message->is_string() ? message->get<std::string>()
                                                           : message->dump());
    }
    throw BackgroundProcessorException(text, Reason::processingFailed);
}

} // namespace mivo::devices
