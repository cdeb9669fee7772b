// Saves and reloads the low-media warnings over and over, in one process: each round makes a
// store, sends it several changes without waiting between them, waits for the saves, and
// reads the file back with a second store. The saves run on a thread of their own, so this is
// the program to run under ThreadSanitizer and AddressSanitizer (a sanitizer's report, a crash or
// a file that reads back wrong fails it).
//
// The last round leaves its store (as the process-wide one is left) with its saves still going,
// and the program ends under them.
//
//   media_warnings_loop [rounds]
//
// The normal build runs it under AddressSanitizer. Under ThreadSanitizer it is built by hand
// against the system's Qt, which is not instrumented, with testing/tsan_qt.supp naming Qt's own
// hand-overs between threads:
//   g++ -std=c++20 -fsanitize=thread -I. <Qt Core, Concurrent, Test and QCoro flags>
//       app/guest/media_warnings_loop.cpp app/guest/printer_media_warnings.cpp <what they use>
//   TSAN_OPTIONS=suppressions=testing/tsan_qt.supp ./media_warnings_loop 3
#include "app/guest/printer_media_warnings.h"
#include "platform/scoped_temp_folder.h"
#include "testing/run_task.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using mivo::devices::PrinterStatus;

PrinterStatus reading(qint64 remaining, const char* serial) {
    PrinterStatus::Fields fields;
    fields.printerName = QStringLiteral("DNP DS620");
    fields.online = true;
    fields.ready = true;
    fields.mediaRemaining = remaining;
    fields.serialNumber = QString::fromLatin1(serial);
    return PrinterStatus(std::move(fields));
}

bool round(const std::filesystem::path& file) {
    const auto locate = [file] { return file; };
    {
        mivo::guest::PrinterMediaWarnings store(locate);
        // Three printers, so the outcome does not hang on the order the changes resume in.
        const PrinterStatus printers[] = {reading(40, "A"), reading(5, "B"), reading(80, "C")};
        // Started together: each save is made while the ones before it may still be written.
        std::vector<mivo::testing::StartedTask<void>> changes;
        for (const PrinterStatus& printer : printers) {
            changes.emplace_back(store.acknowledge(printer));
        }
        for (auto& change : changes) {
            change.finish();
        }
        mivo::testing::runTask(store.whenSaved());
    }
    mivo::guest::PrinterMediaWarnings reloaded(locate);
    mivo::testing::runTask(reloaded.observe(reading(5, "A")));
    return reloaded.acknowledgedFor(QStringLiteral("serial:A")) == std::vector<int>{100, 50} &&
           reloaded.acknowledgedFor(QStringLiteral("serial:B")) == std::vector<int>{100, 50, 10} &&
           reloaded.acknowledgedFor(QStringLiteral("serial:C")) == std::vector<int>{100};
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 20;
    const platform::ScopedTempFolder folder("media-warnings-loop");
    for (int index = 0; index < rounds; ++index) {
        const auto file = folder.path() / std::to_string(index) / "printer_media_warnings.json";
        if (!round(file)) {
            std::fprintf(stderr, "round %d read back other acknowledgements\n", index);
            return 1;
        }
    }
    // Never disposed, like the process-wide store: the program ends while its saves are written.
    auto* left = new mivo::guest::PrinterMediaWarnings(
        [file = folder.path() / "left" / "printer_media_warnings.json"] { return file; });
    std::vector<mivo::testing::StartedTask<void>> saving;
    for (int threshold : {90, 40, 5}) {
        saving.emplace_back(left->acknowledge(reading(threshold, "A")));
    }
    // Long enough for the load to end and the saves to be asked for.
    QTest::qWait(1);
    return 0;
}
