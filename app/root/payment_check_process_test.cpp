// The payment check as the technician runs it: the booth program with "--payment-check", a port
// and a result file, against the Waferstar simulator on a pseudo-terminal, with the real native
// core beside it or none at all.
#include "platform/scoped_temp_folder.h"
#include "testing/file_text.h"
#include "testing/termsim/terminal_simulator.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace mivo::root {
namespace {

namespace fs = std::filesystem;
using Simulator = mivo::testing::TerminalSimulator;

// Runs the booth program as a child process whose data, settings and home folders all lie in one
// temporary folder. Each test calls launch() and judges the exit code and the result file;
// TearDown ends a child that is still running.
class PaymentCheckProcessTest : public ::testing::Test {
  protected:
    QProcess* launch(const QStringList& arguments, const QString& core) {
        process_.setProgram(QStringLiteral(MIVO_TEST_PROGRAM));
        process_.setArguments(arguments);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME"}) {
            // The variable's name is also its folder's name, which is why the last test looks for
            // the crash folder under "XDG_STATE_HOME".
            const fs::path folder = temp_.path() / name;
            fs::create_directories(folder);
            environment.insert(QString::fromLatin1(name), QString::fromStdString(folder.string()));
        }
        const fs::path runtime = temp_.path() / "runtime";
        fs::create_directories(runtime);
        // The XDG rules want the runtime folder open to its owner alone, mode 0700.
        fs::permissions(runtime, fs::perms::owner_all);
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(runtime));
        environment.insert(QStringLiteral("HOME"), QString::fromStdString(temp_.path()));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Decides which core the child loads; a path to no file gives the run without a core.
        environment.insert(QStringLiteral("MIVO_NATIVECORE_LIBRARY"), core);
        process_.setProcessEnvironment(environment);
        process_.setProcessChannelMode(QProcess::ForwardedChannels);
        process_.start();
        // ASSERT_TRUE would not compile here, as it returns nothing from a function that must
        // return a pointer.
        EXPECT_TRUE(process_.waitForStarted(10000));
        return &process_;
    }
    void TearDown() override {
        // A failed ASSERT leaves its test early, possibly with the child still running.
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(10000);
        }
    }
    QString result() const { return QString::fromStdString(resultFile().string()); }
    fs::path resultFile() const { return temp_.path() / "reader.json"; }

    platform::ScopedTempFolder temp_{"payment-check"};
    QProcess process_;
};

TEST_F(PaymentCheckProcessTest, AWorkingReaderGetsItsReportAndCodeZero) {
    Simulator reader{Simulator::Options{}};
    QProcess* program = launch(
        {QStringLiteral("--payment-check"), QString::fromStdString(reader.ttyPath()), result()},
        QStringLiteral(MIVO_TEST_NATIVECORE));
    ASSERT_TRUE(program->waitForFinished(60000));
    // Checked before the code, because exitCode() means something only after a normal exit.
    EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program->exitCode(), 0);
    const auto report = nlohmann::ordered_json::parse(mivo::testing::readFileText(resultFile()));
    EXPECT_EQ(report["port"], reader.ttyPath());
    EXPECT_EQ(report["paymentRequested"], false);
}

TEST_F(PaymentCheckProcessTest, WithoutTheCoreExactlyTheErrorObjectAndOne) {
    // The core is loaded and started before the port is used, so /dev/null merely fills the port's
    // place.
    QProcess* program =
        launch({QStringLiteral("--payment-check"), QStringLiteral("/dev/null"), result()},
               QString::fromStdString((temp_.path() / "missing.so").string()));
    ASSERT_TRUE(program->waitForFinished(60000));
    EXPECT_EQ(program->exitCode(), 1);
    // Compared as raw text, so key order, spacing and even a trailing newline count.
    EXPECT_EQ(
        mivo::testing::readFileText(resultFile()),
        R"({"state":"error","paymentRequested":false,"diagnostics":"Reader check failed; check connection and existing payment journal."})");
}

TEST_F(PaymentCheckProcessTest, TwoOrFourArgumentsStartTheBoothInstead) {
    // Two and four arguments lie on either side of the required three, and both lists begin with
    // the right flag.
    for (const QStringList& arguments :
         {QStringList{QStringLiteral("--payment-check"), QStringLiteral("/dev/null")},
          QStringList{QStringLiteral("--payment-check"), QStringLiteral("/dev/null"), result(),
                      QStringLiteral("extra")}}) {
        QProcess* program = launch(arguments, QStringLiteral(MIVO_TEST_NATIVECORE));
        // Here the timeout is the expected result: a child still running after 4 s took the
        // booth's path, while a check would have exited. The two lists together cost about 8 s.
        EXPECT_FALSE(program->waitForFinished(4000))
            << arguments.join(' ').toStdString() << ": the booth keeps running";
        // The four-argument list does name this file, so its absence shows that no check wrote a
        // report.
        EXPECT_FALSE(fs::exists(resultFile()));
        // The booth's start-up made its crash folder in the XDG state folder.
        EXPECT_TRUE(fs::is_directory(temp_.path() / "XDG_STATE_HOME" / "Mivobox" / "crash-db"));
        program->kill();
        // The next round reuses the same QProcess, and start() does nothing but warn while a child
        // is still running, so this one must be gone first.
        program->waitForFinished(10000);
    }
}

} // namespace
} // namespace mivo::root
