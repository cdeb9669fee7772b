/*
 * Drives the dialog through a real PrinterStatusNotifier and inspects it by object name, as a
 * guest would see it. The cases cover the translated texts, the filtering of status changes, the
 * refusal to close on Escape or close(), and the acknowledge button wired to a real
 * PrinterMediaWarnings store. The last case also needs a temporary folder and its own log writer,
 * because the store reads and writes a file on the thread pool.
 */
#include "app/devices/booth_log.h"
#include "app/guest/printer_media_warning_dialog.h"
#include "app/guest/printer_media_warnings.h"
#include "app/l10n/localizations.h"
#include "platform/scoped_temp_folder.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <memory>
#include <vector>

using mivo::devices::PrinterStatus;
using namespace mivo::guest;

namespace {

// Builds a status with a fixed serial number, so that every reading belongs to the same printer
// and the store files it under "serial:DS620-1".
PrinterStatus reading(qint64 remaining, bool online = true, bool hasError = false) {
    PrinterStatus::Fields fields;
    fields.printerName = QStringLiteral("DNP DS620");
    fields.online = online;
    fields.ready = online && !hasError;
    fields.hasError = hasError;
    fields.mediaRemaining = remaining;
    fields.serialNumber = QStringLiteral("DS620-1");
    return PrinterStatus(std::move(fields));
}

// Labels are tried before buttons, and a name that matches neither gives an empty string, so a
// renamed control shows up as a failed text comparison.
QString textOf(const QDialog& dialog, const char* name) {
    if (auto* label = dialog.findChild<QLabel*>(QString::fromLatin1(name))) {
        return label->text();
    }
    if (auto* button = dialog.findChild<QPushButton*>(QString::fromLatin1(name))) {
        return button->text();
    }
    return {};
}

} // namespace

class PrinterMediaWarningDialogTest : public QObject {
    Q_OBJECT

  private slots:
    void showsItsTextsInTheGuestScreensLanguage_data();
    void showsItsTextsInTheGuestScreensLanguage();
    void followsOnlyReliableReadings();
    void escapeAndCloseLeaveItOpen();
    void buttonAcknowledgesTheLatestReliableStatus();
};

// The rows pick counts that need different plural forms: 42 and 1 in English, and 3 for the Czech
// form used for two to four.
void PrinterMediaWarningDialogTest::showsItsTextsInTheGuestScreensLanguage_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<qint64>("remaining");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("button");
    QTest::newRow("en many") << "en" << qint64(42) << "Printer paper is running low"
                             << "Warning: 42 prints remaining. Please notify the booth attendant."
                             << "Got it";
    QTest::newRow("en one") << "en" << qint64(1) << "Printer paper is running low"
                            << "Warning: 1 print remaining. Please notify the booth attendant."
                            << "Got it";
    QTest::newRow("cs few") << "cs" << qint64(3) << QString::fromUtf8("V tiskárně dochází papír")
                            << QString::fromUtf8(
                                   "Pozor, zbývají 3 výtisky. Informujte obsluhu fotokoutku.")
                            << QString::fromUtf8("Rozumím");
}

void PrinterMediaWarningDialogTest::showsItsTextsInTheGuestScreensLanguage() {
    QFETCH(QString, locale);
    QFETCH(qint64, remaining);
    PrinterStatusNotifier status;
    // The empty handler is allowed here because acknowledge checks it before calling.
    PrinterMediaWarningDialog dialog(reading(remaining), &status, {},
                                     mivo::l10n::lookupAppLocalizations(locale));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTEST(textOf(dialog, "title"), "title");
    QTEST(dialog.windowTitle(), "title");
    QTEST(textOf(dialog, "message"), "message");
    QTEST(textOf(dialog, "acknowledge"), "button");
    QVERIFY(dialog.isModal());
}

void PrinterMediaWarningDialogTest::followsOnlyReliableReadings() {
    PrinterStatusNotifier status;
    PrinterMediaWarningDialog dialog(reading(60), &status, {},
                                     mivo::l10n::lookupAppLocalizations(u"en"));
    dialog.show();
    // Reads the label anew at each call, so the checks below see the text after each status
    // change.
    const auto message = [&] { return textOf(dialog, "message"); };
    // The spaces around the number keep a longer one, such as 160, from matching.
    QVERIFY(message().contains(QStringLiteral(" 60 ")));

    // The next three values must each leave 60 in place: a printer offline, no status at all, and
    // a printer online but reporting an error, although two of them carry a lower count.
    status.setValue(reading(7, /*online=*/false));
    QVERIFY(message().contains(QStringLiteral(" 60 ")));
    status.setValue(std::nullopt);
    QVERIFY(message().contains(QStringLiteral(" 60 ")));
    status.setValue(reading(3, /*online=*/true, /*hasError=*/true));
    QVERIFY(message().contains(QStringLiteral(" 60 ")));
    // A reliable reading is taken up again after the refused ones, in the text as well as in the
    // stored status.
    status.setValue(reading(7));
    QCOMPARE(message(),
             QStringLiteral("Warning: 7 prints remaining. Please notify the booth attendant."));
    QCOMPARE(dialog.lastReliableStatus().mediaRemaining(), std::optional<qint64>(7));
}

void PrinterMediaWarningDialogTest::escapeAndCloseLeaveItOpen() {
    PrinterStatusNotifier status;
    PrinterMediaWarningDialog dialog(reading(10), &status, {},
                                     mivo::l10n::lookupAppLocalizations(u"en"));
    QSignalSpy finished(&dialog, &QDialog::finished);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTest::keyClick(&dialog, Qt::Key_Escape);
    dialog.close();
    // Lets the event loop run for a moment, so that a close carried out late would still be
    // noticed by the checks below.
    QTest::qWait(50);
    QVERIFY(dialog.isVisible());
    QCOMPARE(finished.count(), 0);
}

void PrinterMediaWarningDialogTest::buttonAcknowledgesTheLatestReliableStatus() {
    platform::ScopedTempFolder folder("media-warning-dialog");
    // The store logs its failures through the booth log, so the writer is pointed into the
    // temporary folder before the store exists and the previous one is kept for the end.
    auto previousLog =
        mivo::devices::setBoothLogWriter(std::make_shared<mivo::devices::BoothLogWriter>(
            folder.path() / "logs", std::make_shared<mivo::support::SystemClock>(),
            [](const mivo::devices::Breadcrumb&) {}));
    {
        // The inner block makes the store's destructor wait for its pool work while the folder and
        // the test's log writer are still in place.
        PrinterMediaWarnings store(
            [file = folder.path() / kMediaWarningStateFileName] { return file; });
        PrinterStatusNotifier status;
        std::vector<PrinterStatus> acknowledged;
        // The tasks are kept so that the end of the case can ask whether the save has finished.
        std::vector<QCoro::Task<>> saves;
        PrinterMediaWarningDialog dialog(
            reading(48), &status,
            [&](const PrinterStatus& latest) {
                acknowledged.push_back(latest);
                saves.push_back(store.acknowledge(latest));
            },
            mivo::l10n::lookupAppLocalizations(u"en"));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // The offline reading of 4 comes last but is filtered out, so the button has to hand over
        // the 9.
        status.setValue(reading(9));
        status.setValue(reading(4, /*online=*/false));

        auto* button = dialog.findChild<QPushButton*>(QStringLiteral("acknowledge"));
        QVERIFY(button != nullptr);
        QTest::mouseClick(button, Qt::LeftButton);

        // mouseClick delivers its events directly, so the handler has run and the dialog is closed
        // without any waiting.
        QCOMPARE(acknowledged.size(), std::size_t(1));
        QCOMPARE(acknowledged[0].mediaRemaining(), std::optional<qint64>(9));
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // The store takes the acknowledgement once its load is done: 9 covers every threshold.
        QTRY_VERIFY(store.acknowledgedFor(QStringLiteral("serial:DS620-1")) ==
                    (std::vector<int>{100, 50, 10}));
        // With 100, 50 and 10 all acknowledged, a count of 9 has no threshold left to warn about.
        QCOMPARE(store.pendingRemaining(reading(9)), std::nullopt);
        QTRY_VERIFY(std::filesystem::exists(folder.path() / kMediaWarningStateFileName));
        QTRY_VERIFY(saves.back().isReady());
    }
    mivo::devices::setBoothLogWriter(previousLog);
}

QTEST_MAIN(PrinterMediaWarningDialogTest)
#include "printer_media_warning_dialog_qttest.moc"
