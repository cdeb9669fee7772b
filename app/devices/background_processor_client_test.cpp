/*
 * Runs the background client against a real child process, a fake worker whose behaviour is chosen
 * through environment variables, and checks what comes out. Each fixture test picks a scenario,
 * builds a client, drives its coroutines on the Qt event loop and then reads the evidence from
 * disk: the output image, the client's log and the files kept in the worker's state folder. The
 * scenario has to be set before the worker starts, because a running process does not see later
 * changes to its parent's environment. The last tests need no process: they check the search for
 * the worker program and the text form of the failure reasons.
 */
#include "app/devices/background_processor_client.h"
#include "platform/child_process.h"
#include "platform/owned_process.h"
#include "platform/scoped_temp_folder.h"
#include "testing/file_text.h"
#include "testing/run_task.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QTest>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>

namespace mivo::devices {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Reason = BackgroundProcessorFailureReason;

// A missing file gives an empty list, since the first getline fails at once. Tests rely on this to
// read "no request was logged" from a file that may not exist. A last line without a newline still
// counts.
std::vector<std::string> linesOf(const fs::path& file) {
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

void makeProgram(const fs::path& file) {
    fs::create_directories(file.parent_path());
    // The temporary stream is closed at the end of this statement, so the content is complete
    // before the mode changes. An existing file is overwritten, which lets a test turn a plain
    // file into a runnable one.
    std::ofstream(file) << "#!/bin/sh\n";
    fs::permissions(file, fs::perms::owner_all);
}

// Drives a task to its end on the event loop; gives what it threw.
std::exception_ptr run(QCoro::Task<> task) {
    return mivo::testing::startTask(std::move(task)).failure(60000);
}

// The failure a task ended with, as the exception the client throws.
struct Failure {
    std::string message;
    // Empty both when nothing was thrown and when the exception was of another type, so comparing
    // it with a Reason fails in either case.
    std::optional<Reason> reason;
};

// An exception_ptr can only be examined by rethrowing it. The client's own exception derives from
// std::runtime_error, so its handler must stand before the general one or the reason would be
// lost.
Failure failureOf(const std::exception_ptr& error) {
    if (!error) {
        return {"no failure", std::nullopt};
    }
    try {
        std::rethrow_exception(error);
    } catch (const BackgroundProcessorException& exception) {
        return {exception.error().toStdString(), exception.reason()};
    } catch (const std::exception& exception) {
        return {exception.what(), std::nullopt};
    }
}

class BackgroundProcessorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(install_);
        fs::create_directories(state_);
        // The link puts the worker under a name that findProcessorCommand accepts, directly in the
        // installation folder. A test can remove the link without touching the program behind it.
        fs::create_symlink(FAKE_BACKGROUND_WORKER, install_ / "background_processor");
        qputenv("FAKE_WORKER_FOLDER", QByteArray::fromStdString(state_.string()));
        scenario("");
    }
    void TearDown() override {
        // Stopping is a coroutine and needs the event loop, so it is driven here, while the
        // temporary folder still exists. Tests that never called client() have nothing to stop.
        if (client_) {
            run(client_->stop());
        }
        qunsetenv("FAKE_WORKER_SCENARIO");
        qunsetenv("FAKE_WORKER_FOLDER");
    }

    void scenario(const char* behaviours) { qputenv("FAKE_WORKER_SCENARIO", behaviours); }

    // Builds a new client and replaces any earlier one. It must be called before apply(), which
    // uses client_ unchecked. No worker folder is set, so the search covers only install_.
    LocalBackgroundProcessorClient& client(std::chrono::milliseconds requestTimeout = 60s,
                                           std::chrono::milliseconds readyTimeout = 60s) {
        LocalBackgroundProcessorClient::Options options;
        options.requestTimeout = requestTimeout;
        options.readyTimeout = readyTimeout;
        options.location.installFolder = install_;
        options.logFolder = logs_;
        client_ = std::make_unique<LocalBackgroundProcessorClient>(options);
        return *client_;
    }

    // A plain function, not a coroutine: name is used up before it returns, and applyBackground
    // takes its strings by value, so a temporary name is fine even though the task finishes later.
    // No input file is created; only its path is sent.
    QCoro::Task<> apply(const std::string& name) {
        return client_->applyBackground(QStringLiteral("/backgrounds/beach.jpg"),
                                        QString::fromStdString((folder_.path() / name).string()),
                                        QString::fromStdString(output(name).string()));
    }
    fs::path output(const std::string& name) const { return folder_.path() / (name + ".out"); }

    // The messages of background-processor.log, without their time stamps.
    std::vector<std::string> logMessages() const {
        std::vector<std::string> messages;
        for (const std::string& line : linesOf(logs_ / "background-processor.log")) {
            // Adding 1 steps over the space before the label, so the search finds the space after
            // the stamp's value. In "x timestamp_ms=12 worker_ready_timeout" the label matches at
            // 1, the search from 2 finds the space at 17, and the message begins at 18.
            const auto afterStamp = line.find(' ', line.find(" timestamp_ms=") + 1);
            messages.push_back(line.substr(afterStamp + 1));
        }
        return messages;
    }
    bool logged(const std::string& message) const {
        const auto messages = logMessages();
        return std::find(messages.begin(), messages.end(), message) != messages.end();
    }
    bool loggedStartingWith(const std::string& prefix) const {
        for (const std::string& message : logMessages()) {
            // Searching backwards from position 0 can match only at the very start, so this is a
            // prefix test that does not scan the whole message.
            if (message.rfind(prefix, 0) == 0) {
                return true;
            }
        }
        return false;
    }
    // Stays 0 while the worker has not yet written its file, so it can be polled from the moment a
    // process is launched.
    int starts() const {
        int count = 0;
        std::ifstream(state_ / "starts") >> count;
        return count;
    }
    std::vector<std::string> requests() const { return linesOf(state_ / "requests.log"); }

    // Declared first because the three paths below are built from it, and destroyed last, so the
    // client is gone before its folders are.
    platform::ScopedTempFolder folder_{"background-processor"};
    const fs::path install_ = folder_.path() / "install";
    const fs::path state_ = folder_.path() / "state";
    const fs::path logs_ = folder_.path() / "logs";
    std::unique_ptr<LocalBackgroundProcessorClient> client_;
};

TEST_F(BackgroundProcessorTest, AppliesABackgroundThroughTheWorkerAndLogsEachStep) {
    client();
    ASSERT_EQ(run(apply("photo-1.jpg")), nullptr);

    // The fake worker writes the two paths it received into the output, so this text proves that
    // background and input arrived unswapped.
    EXPECT_EQ(mivo::testing::readFileText(output("photo-1.jpg")),
              "replaced:/backgrounds/beach.jpg:" + (folder_.path() / "photo-1.jpg").string());
    const std::string pid = std::to_string(QCoreApplication::applicationPid());
    EXPECT_EQ(linesOf(state_ / "argv.log"), std::vector<std::string>{"serve --parent-pid " + pid});
    ASSERT_EQ(requests().size(), 1u);
    // The request's members come in the protocol's order.
    EXPECT_EQ(requests()[0], R"({"input":")" + (folder_.path() / "photo-1.jpg").string() +
                                 R"(","background":"/backgrounds/beach.jpg","output":")" +
                                 output("photo-1.jpg").string() + R"("})");

    const auto messages = logMessages();
    ASSERT_GE(messages.size(), 3u);
    EXPECT_EQ(messages[0], "worker_start executable=\"" +
                               (install_ / "background_processor").string() +
                               "\" args=\"serve --parent-pid " + pid + "\"");
    EXPECT_TRUE(loggedStartingWith("worker_ready generation=1 pid="));
    EXPECT_TRUE(loggedStartingWith("apply_done ms="));
    EXPECT_TRUE(messages.back().find(" output_bytes=" +
                                     std::to_string(fs::file_size(output("photo-1.jpg")))) !=
                std::string::npos);

    // The worker stays up for the next photo.
    ASSERT_EQ(run(apply("photo-2.jpg")), nullptr);
    // Still 1 after two photos: the second request went to the process that served the first.
    EXPECT_EQ(starts(), 1);
}

struct ReplyCase {
    const char* scenario;
    const char* message;
    // Set where the message continues with further detail after the fixed text; only the beginning
    // is compared then.
    bool prefixOnly;
};

class BackgroundProcessorReplyTest : public BackgroundProcessorTest,
                                     public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(BackgroundProcessorReplyTest, ABadAnswerFailsTheRequestWithoutARetry) {
    scenario(GetParam().scenario);
    client();
    const Failure failure = failureOf(run(apply("photo.jpg")));
    if (GetParam().prefixOnly) {
        EXPECT_EQ(failure.message.rfind(GetParam().message, 0), 0u) << failure.message;
    } else {
        EXPECT_EQ(failure.message, GetParam().message);
    }
    EXPECT_EQ(failure.reason, Reason::processingFailed);
    // One request and one start show that an answer, however bad, ends the attempt. Only a worker
    // that dies mid-request earns a second one.
    EXPECT_EQ(requests().size(), 1u);
    EXPECT_EQ(starts(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, BackgroundProcessorReplyTest,
    ::testing::Values(
        ReplyCase{"malformed", "Malformed worker response: ", true},
        ReplyCase{"array", "Malformed worker response: ", true},
        ReplyCase{"ok_no_output",
                  "Background processor finished but did not create the output image.", false},
        ReplyCase{"fail_no_error", "Background processing failed.", false},
        ReplyCase{"fail_error", "no person found", false}));

TEST_F(BackgroundProcessorTest, AWorkerThatNeverBecomesReadyIsKilledAfterTheReadyTimeOut) {
    scenario("never_ready");
    // The request limit stays at 60 s, so the 500 ms ready limit is the one that expires.
    client(60s, 500ms);
    const Failure failure = failureOf(run(apply("photo.jpg")));
    EXPECT_EQ(failure.message, "Background worker did not become ready in time.");
    EXPECT_EQ(failure.reason, Reason::timedOut);
    EXPECT_TRUE(logged("worker_ready_timeout"));
    EXPECT_TRUE(requests().empty());
}

TEST_F(BackgroundProcessorTest, ASecondReadyLineAndAnUnaskedResultChangeNothing) {
    scenario("ready_twice,stray_result");
    client();
    EXPECT_EQ(run(apply("photo.jpg")), nullptr);
    EXPECT_TRUE(fs::exists(output("photo.jpg")));
}

TEST_F(BackgroundProcessorTest, OtherOutputLinesOfTheWorkerAreOnlyLogged) {
    scenario("extra_lines");
    client();
    EXPECT_EQ(run(apply("photo.jpg")), nullptr);
    EXPECT_TRUE(logged("stdout loading model u2net"));
    // Standard error is a separate pipe, so its line may arrive after the reply that completed the
    // request. It is waited for, while the standard output line can be checked at once.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return logged("stderr warning: running on the processor"); }, 10000));
}

TEST_F(BackgroundProcessorTest, AWorkerThatDiesMidRequestIsRestartedOnceAndTheRequestSentAgain) {
    scenario("die_on_request=1");
    client();
    EXPECT_EQ(run(apply("photo.jpg")), nullptr);
    EXPECT_TRUE(fs::exists(output("photo.jpg")));
    // The first worker exits with code 3 on the first request; the second start receives the same
    // request again. That makes two starts and two logged requests for one photo.
    EXPECT_EQ(starts(), 2);
    EXPECT_EQ(requests().size(), 2u);
    EXPECT_TRUE(logged("worker_exited code=3"));
    EXPECT_TRUE(logged("worker_died_midrequest restarting"));
}

TEST_F(BackgroundProcessorTest, WhenTheRestartedWorkerDiesTooTheRequestFails) {
    scenario("die_on_request=99");
    client();
    const Failure failure = failureOf(run(apply("photo.jpg")));
    EXPECT_EQ(failure.message, "Background worker exited before finishing.");
    EXPECT_EQ(failure.reason, Reason::processingFailed);
    // The retry is granted once: the first worker and its replacement make 2 starts, and the
    // second death is reported to the caller.
    EXPECT_EQ(starts(), 2);
}

TEST_F(BackgroundProcessorTest, AnAnswerThatDoesNotComeInTimeKillsTheWorkerAndIsNotRetried) {
    scenario("hang");
    client(500ms);
    const Failure failure = failureOf(run(apply("photo.jpg")));
    EXPECT_EQ(failure.message, "Background processing timed out.");
    EXPECT_EQ(failure.reason, Reason::timedOut);
    EXPECT_TRUE(loggedStartingWith("request_timeout ms="));
    // Killing the worker after a timeout must not be taken for a death mid-request, which would
    // start a second one here.
    EXPECT_EQ(starts(), 1);

    // The next request gets a fresh worker.
    scenario("");
    EXPECT_EQ(run(apply("photo-2.jpg")), nullptr);
    EXPECT_EQ(starts(), 2);
}

TEST_F(BackgroundProcessorTest, RequestsRunInCallOrderAndAFailureDoesNotTouchTheNext) {
    // The 200 ms delay keeps the first request busy long enough for the second to overtake it if
    // requests were not queued.
    scenario("slow_ms=200,fail_input=first");
    client();
    std::vector<std::string> finished;
    // Both start at once; the second must wait for the first.
    bool firstDone = false;
    bool secondDone = false;
    std::exception_ptr firstError;
    std::exception_ptr secondError;
    // A coroutine lambda keeps its captures in the lambda object, not in the coroutine's frame, so
    // it has to be a named local that outlives the task. The error is caught inside to record the
    // finishing order in both outcomes.
    auto one = [&]() -> QCoro::Task<> {
        try {
            co_await apply("first.jpg");
        } catch (...) {
            firstError = std::current_exception();
        }
        finished.push_back("first");
        firstDone = true;
    };
    auto two = [&]() -> QCoro::Task<> {
        try {
            co_await apply("second.jpg");
        } catch (...) {
            secondError = std::current_exception();
        }
        finished.push_back("second");
        secondDone = true;
    };
    auto a = one();
    auto b = two();
    ASSERT_TRUE(QTest::qWaitFor([&] { return firstDone && secondDone; }, 60000));

    EXPECT_EQ(finished, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(failureOf(firstError).message, "rejected");
    EXPECT_EQ(secondError, nullptr);
    ASSERT_EQ(requests().size(), 2u);
    EXPECT_NE(requests()[0].find("first.jpg"), std::string::npos);
    EXPECT_NE(requests()[1].find("second.jpg"), std::string::npos);
}

TEST_F(BackgroundProcessorTest, ARequestPendingAtStopTakesItsRetryOnANewWorker) {
    scenario("slow_ms=1500");
    client();
    auto pending = mivo::testing::startTask(apply("photo.jpg"));
    // Waits until the worker has logged the request, so that stop() hits one in progress; the 1500
    // ms delay leaves time for that.
    ASSERT_TRUE(QTest::qWaitFor([&] { return requests().size() == 1; }, 30000));
    EXPECT_EQ(run(client_->stop()), nullptr);
    EXPECT_TRUE(loggedStartingWith("worker_stop pid="));

    EXPECT_EQ(pending.failure(60000), nullptr);
    EXPECT_TRUE(logged("worker_died_midrequest restarting"));
    EXPECT_EQ(starts(), 2);
    EXPECT_TRUE(fs::exists(output("photo.jpg")));
}

TEST_F(BackgroundProcessorTest, WithoutAWorkerWarmUpOnlyLogsAndARequestFails) {
    fs::remove(install_ / "background_processor");
    client();
    // Warming up swallows the failure that the request below throws, so a missing worker surfaces
    // only when a photo needs it.
    EXPECT_EQ(run(client_->warmUp()), nullptr);
    EXPECT_TRUE(logged("command_not_found"));
    EXPECT_TRUE(logged("warmup_failed error=\"Background processor command was not found.\""));

    const Failure failure = failureOf(run(apply("photo.jpg")));
    EXPECT_EQ(failure.message, "Background processor command was not found.");
    EXPECT_EQ(failure.reason, Reason::notFound);
}

TEST_F(BackgroundProcessorTest, WarmUpAndARequestShareOneStart) {
    client();
    bool warm = false;
    auto warming = [&]() -> QCoro::Task<> {
        co_await client_->warmUp();
        warm = true;
    };
    // The task runs up to its first suspension right here, so the start is already under way when
    // the request asks for a worker and joins it.
    auto w = warming();
    EXPECT_EQ(run(apply("photo.jpg")), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return warm; }, 30000));
    EXPECT_EQ(starts(), 1);
}

TEST_F(BackgroundProcessorTest, OnlyAWorkerThisProgramRecordedIsEndedAsAStray) {
    // A worker of an earlier run, still running, with its record in the pid file.
    platform::ChildProcessOptions options;
    options.program = (install_ / "background_processor").string();
    options.arguments = {"serve", "--parent-pid", "1"};
    options.environment = {"FAKE_WORKER_FOLDER=" + state_.string()};
    platform::ChildProcess stray(options);
    fs::create_directories(logs_);
    platform::writePidFile(logs_ / "background-processor.pid", stray.pid());
    // Makes sure the stray is really running the worker program before the client looks at it.
    // This also counts as the first start.
    ASSERT_TRUE(QTest::qWaitFor([&] { return starts() == 1; }, 30000));

    client();
    EXPECT_EQ(run(apply("photo.jpg")), nullptr);
    EXPECT_TRUE(logged("killed_stray_workers"));
    EXPECT_FALSE(platform::processRunsProgram(stray.pid(), install_ / "background_processor"));
}

// A process number can be reused by the system, so the record alone is not enough: the process
// must also run the worker's program. The sleep lasts long enough to be still alive at the check.
TEST_F(BackgroundProcessorTest, AnUnrelatedProcessNamedByThePidFileIsLeftAlone) {
    platform::ChildProcessOptions options;
    options.program = "/bin/sleep";
    options.arguments = {"30"};
    platform::ChildProcess other(options);
    fs::create_directories(logs_);
    platform::writePidFile(logs_ / "background-processor.pid", other.pid());

    client();
    EXPECT_EQ(run(apply("photo.jpg")), nullptr);
    EXPECT_FALSE(logged("killed_stray_workers"));
    EXPECT_TRUE(platform::processRunsProgram(other.pid(), "/bin/sleep"));
    other.kill();
}

TEST(BackgroundProcessorLocation, TheWorkerIsLookedForOnlyInItsOwnFolders) {
    platform::ScopedTempFolder folder{"processor-location"};
    const fs::path root = folder.path();
    const fs::path install = root / "opt" / "mivobox";
    const fs::path settings = root / "workers";
    fs::create_directories(install);
    fs::create_directories(settings);
    BackgroundProcessorLocation location{install, settings, QStringLiteral("/usr/bin/python3")};
    // Searches afresh on each call, because the files change between the checks below.
    const auto command = [&] { return findProcessorCommand(location); };

    // Programs planted in a folder above the installation or in the working folder are never run.
    makeProgram(root / "opt" / "background_processor");
    makeProgram(root / "opt" / "tools" / "background_processor");
    EXPECT_FALSE(command());

    // A script in the setting's folder runs with the configured interpreter.
    makeProgram(settings / "apps" / "bg_removal" / "main.py");
    ASSERT_TRUE(command());
    EXPECT_EQ(command()->executable, QStringLiteral("/usr/bin/python3"));
    EXPECT_EQ(command()->arguments,
              QStringList{QString::fromStdString((settings / "apps/bg_removal/main.py").string())});

    // A program beats a script; one that cannot be run does not count.
    std::ofstream(settings / "background_processor") << "not executable";
    EXPECT_EQ(command()->executable, QStringLiteral("/usr/bin/python3"));
    makeProgram(settings / "background_processor");
    EXPECT_EQ(command()->executable,
              QString::fromStdString((settings / "background_processor").string()));

    // The installation folder comes first, and its tools folder before itself.
    makeProgram(install / "background_processor");
    EXPECT_EQ(command()->executable,
              QString::fromStdString((install / "background_processor").string()));
    makeProgram(install / "tools" / "background_processor");
    EXPECT_EQ(command()->executable,
              QString::fromStdString((install / "tools" / "background_processor").string()));
    // A program is returned without arguments; "serve" and the parent's process number are added
    // when it is started.
    EXPECT_TRUE(command()->arguments.isEmpty());
}

// Pins the exact text, including the type name in front, for each of the three reasons.
TEST(BackgroundProcessorReason, TextForm) {
    EXPECT_EQ(toString(Reason::notFound),
              QStringLiteral("BackgroundProcessorFailureReason.notFound"));
    EXPECT_EQ(toString(Reason::timedOut),
              QStringLiteral("BackgroundProcessorFailureReason.timedOut"));
    EXPECT_EQ(toString(Reason::processingFailed),
              QStringLiteral("BackgroundProcessorFailureReason.processingFailed"));
}

} // namespace
} // namespace mivo::devices
