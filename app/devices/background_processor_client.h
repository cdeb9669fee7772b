#pragma once

#include "app/support/pending_completion.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <chrono>
#include <exception>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>

class QProcess;

namespace mivo::devices {

// What went wrong with a background replacement; it only describes the failure.
enum class BackgroundProcessorFailureReason {
    notFound,         // the worker could not be found, started or reached
    timedOut,         // it did not become ready or did not answer in time
    processingFailed, // it failed, produced no output, answered badly or died during the request
};

// "BackgroundProcessorFailureReason." followed by the member's name.
QString toString(BackgroundProcessorFailureReason reason);

class BackgroundProcessorException : public std::runtime_error {
  public:
    BackgroundProcessorException(const QString& error, BackgroundProcessorFailureReason reason,
                                 std::exception_ptr cause = nullptr);

    const QString& error() const { return error_; }
    const std::exception_ptr& cause() const { return cause_; }
    BackgroundProcessorFailureReason reason() const { return reason_; }

  private:
    QString error_;
    std::exception_ptr cause_;
    BackgroundProcessorFailureReason reason_;
};

// Replaces the background of captured photos.
class BackgroundProcessorClient {
  public:
    virtual ~BackgroundProcessorClient() = default;

    // Completes when outputPath has been written; throws BackgroundProcessorException (or the
    // error of a failed process start or stream) otherwise. Requests run one after the other, in
    // call order.
    virtual QCoro::Task<> applyBackground(QString backgroundPath, QString inputPath,
                                          QString outputPath) = 0;
    // Starts the worker and waits until it is ready; a failure is logged, never thrown.
    virtual QCoro::Task<> warmUp() = 0;
    virtual QCoro::Task<> stop() = 0;
};

// How to start the worker: the program and its own arguments.
struct ProcessorCommand {
    QString executable;
    QStringList arguments;
};

// Where the worker may be found. The worker is looked for only here, never in the working folder
// or the folders above the program, so that a program planted there is never run.
struct BackgroundProcessorLocation {
    // The installation folder of the booth (the folder of the running program).
    std::filesystem::path installFolder;
    // A folder named by the operator's settings, searched after the installation folder.
    std::optional<std::filesystem::path> workerFolder;
    // The interpreter that runs the worker's script when there is no worker program.
    QString interpreter = QStringLiteral("/usr/bin/python3");
};

// The worker program or script in the location's folders: the program "tools/background_processor"
// or "background_processor", else the script "apps/bg_removal/main.py" run by the interpreter.
std::optional<ProcessorCommand> findProcessorCommand(const BackgroundProcessorLocation& location);

// Keeps one background-replacement worker running as a child process and speaks its line
// protocol: a JSON request per line on its standard input, "@@MIVO_RESULT@@ " replies on its
// standard output. Everything runs on the thread that owns it (the UI thread).
class LocalBackgroundProcessorClient final : public QObject, public BackgroundProcessorClient {
  public:
    struct Options {
        std::chrono::milliseconds requestTimeout = std::chrono::seconds(60);
        std::chrono::milliseconds readyTimeout = std::chrono::seconds(180);
        BackgroundProcessorLocation location;
        // The folder of background-processor.log and of the worker's pid file.
        std::filesystem::path logFolder;
    };

    // Options for the installed booth: the program's folder, the diagnostic log folder.
    static Options defaultOptions();

    explicit LocalBackgroundProcessorClient(Options options, QObject* parent = nullptr);
    ~LocalBackgroundProcessorClient() override;

    QCoro::Task<> applyBackground(QString backgroundPath, QString inputPath,
                                  QString outputPath) override;
    QCoro::Task<> warmUp() override;
    QCoro::Task<> stop() override;

  private:
    using Ready = support::PendingCompletion<std::monostate>;
    using Reply = support::PendingCompletion<nlohmann::json>;

    QCoro::Task<> applyOnce(bool retryAllowed, QString backgroundPath, QString inputPath,
                            QString outputPath);
    QCoro::Task<QProcess*> ensureStarted();
    QCoro::Task<> start();
    QCoro::Task<> killStrayWorkers();
    QCoro::Task<> killProcess();
    void onWorkerStdout(int generation, const QString& line);
    void onWorkerExit(int generation, int exitCode);
    void log(const QString& message) const;
    std::filesystem::path pidFile() const;

    const Options options_;
    QPointer<QProcess> worker_;
    std::optional<Ready> startInProgress_;
    std::optional<Ready> readySignal_;
    std::optional<Reply> pendingRequest_;
    support::PendingCompletion<std::monostate> workChain_;
    int generation_ = 0;
};

} // namespace mivo::devices
