// The hardware panels drawn from given records, without a console: the media card's tones and
// lines, the driver sections, the checklists, the entry-codes label, the sections by part, the
// printer list and the two printer shortcuts with the arguments their opener was given.
#include "app/admin/admin_hardware_panels.h"
#include "app/devices/device_flags.h"
#include "app/l10n/localizations.h"
#include "app/shell/theme.h"
#include "platform/scoped_temp_folder.h"
#include "testing/file_text.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace mivo::admin {
namespace {

namespace fs = std::filesystem;
using devices::CameraStatus;
using devices::HardwareSnapshot;
using devices::PrinterStatus;
using l10n::CameraChecklistVendor;

const l10n::AppLocalizations& en() {
    return l10n::lookupAppLocalizations(u"en");
}

// A connected camera that is not previewing, and one listed printer, DP-DS620. The selected name
// is free, so a test can choose one that is not in the list.
HardwareSnapshot snapshot(const QString& cameraName, const QString& selected) {
    HardwareSnapshot::Fields fields;
    fields.camera = CameraStatus({.connected = true,
                                  .previewing = false,
                                  .name = cameraName,
                                  .code = QStringLiteral("core.ready"),
                                  .detail = QString(),
                                  .message = QStringLiteral("Core ready")});
    fields.printers = {
        devices::PrinterDevice(QStringLiteral("DP-DS620"), QStringLiteral("DNP DS620"))};
    fields.selectedPrinter = selected;
    return HardwareSnapshot(std::move(fields));
}

// An online, ready printer where only the values that drive the media card vary. Without a media
// type or lifetime count those parts stay empty.
PrinterStatus printer(std::optional<qint64> remaining, QString media = {},
                      std::optional<qint64> lifetime = std::nullopt, bool hasError = false) {
    PrinterStatus::Fields fields;
    fields.printerName = QStringLiteral("DP-DS620");
    fields.online = true;
    fields.ready = true;
    fields.hasError = hasError;
    fields.mediaRemaining = remaining;
    fields.mediaType = std::move(media);
    fields.lifetimePrints = lifetime;
    fields.code = QStringLiteral("printer.ready");
    return PrinterStatus(std::move(fields));
}

// Each test draws real panels and looks their widgets up by object name, so the names are part of
// what is tested. The panel on show is owned here and replaced by the next call of panel().
class HardwarePanelsTest : public ::testing::Test {
  protected:
    void SetUp() override { shell::applyTheme(*qApp); }
    // The printer test flag is process-wide, so a test that switches it on would otherwise leave
    // it on for the tests after it.
    void TearDown() override { devices::boothPrinterTestMode().set(false); }

    // Takes the inputs by value, so a test can change its own copy and draw again. A call destroys
    // the panel before it, and widget pointers found in that one must not be used afterwards. The
    // height of 2400 gives the sections room, and the events are processed so that showing and
    // layout are done before a test clicks.
    AdminHardwareControlPanel& panel(AdminHardwareControlInputs inputs,
                                     const l10n::AppLocalizations& texts = en()) {
        panel_ = std::make_unique<AdminHardwareControlPanel>(texts, nullptr, std::move(inputs));
        panel_->resize(560, 2400);
        panel_->show();
        QCoreApplication::processEvents();
        return *panel_;
    }
    // A missing widget is reported under its name and null is returned. The check is an EXPECT
    // because an ASSERT cannot be used in a function that returns a value.
    template <typename W = QWidget>
    W* find(const QString& name) const {
        W* found = panel_->findChild<W*>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    bool has(const QString& name) const { return panel_->findChild<QWidget*>(name) != nullptr; }
    QString text(const QString& name) const {
        const auto* label = panel_->findChild<QLabel*>(name);
        return label ? label->text() : QStringLiteral("<none>");
    }

    std::unique_ptr<AdminHardwareControlPanel> panel_;
};

TEST_F(HardwarePanelsTest, TheMediaCardTakesItsToneFromTheRemainingPrints) {
    struct Case {
        std::optional<qint64> remaining;
        bool hasError;
        MediaTone tone;
    };
    // The counts sit on both sides of the limits: 0 is an error, 20 the highest warning and 21 the
    // first primary. An unknown count stays primary, and 300 with a printer error shows that the
    // error goes before the count.
    const Case cases[] = {
        {0, false, MediaTone::error},    {20, false, MediaTone::warning},
        {21, false, MediaTone::primary}, {std::nullopt, false, MediaTone::primary},
        {300, true, MediaTone::error},
    };
    for (const Case& c : cases) {
        // An unknown count is traced as -1, which none of the cases uses as a real count.
        SCOPED_TRACE(c.remaining.value_or(-1));
        AdminHardwareControlInputs inputs;
        inputs.printerStatus = printer(c.remaining, QStringLiteral("6x4"), 10, c.hasError);
        panel(inputs);
        EXPECT_EQ(mediaTone(inputs.printerStatus), c.tone);
        // The card carries its tone as an int property, so it can be compared with the enum
        // without reading colours.
        EXPECT_EQ(find(QStringLiteral("hwMediaCard"))->property("tone").toInt(), int(c.tone));
        if (c.remaining) {
            EXPECT_EQ(text(QStringLiteral("hwMediaMain")), en().printsRemaining(*c.remaining));
            EXPECT_TRUE(has(QStringLiteral("hwMediaDetail")));
        } else {
            // Media type and lifetime count are given in this case too, so the detail line is
            // absent because of the missing count alone.
            EXPECT_EQ(text(QStringLiteral("hwMediaMain")), en().printsRemainingUnknown());
            EXPECT_FALSE(has(QStringLiteral("hwMediaDetail"))) << "no count, no detail line";
        }
    }
    EXPECT_NE(mediaToneColour(MediaTone::warning), mediaToneColour(MediaTone::primary));
    EXPECT_EQ(mediaToneColour(MediaTone::error), shell::themeColors().error);
}

TEST_F(HardwarePanelsTest, TheDetailLineGroupsTheLifetimeCount) {
    AdminHardwareControlInputs inputs;
    // The printer reports its media with a letter x; the expected line has the multiplication sign
    // and a grouped thousand.
    inputs.printerStatus = printer(100, QStringLiteral("6x4"), 1234);
    panel(inputs);
    EXPECT_EQ(text(QStringLiteral("hwMediaDetail")),
              QStringLiteral("6×4 media · 1,234 prints in total"));
    // The remaining combinations are asked of the function directly: media alone, count alone, and
    // neither, which gives no line at all.
    EXPECT_EQ(mediaDetailLine(en(), QStringLiteral("6×4"), std::nullopt),
              QStringLiteral("6×4 media"));
    EXPECT_EQ(mediaDetailLine(en(), QString(), 1234), QStringLiteral("1,234 prints in total"));
    EXPECT_EQ(mediaDetailLine(en(), QString(), std::nullopt), std::nullopt);
}

TEST_F(HardwarePanelsTest, TheDriverSectionFollowsTheDriverCode) {
    AdminHardwareControlInputs inputs;
    // With a Sony driver code the panel has its own section with a help text, and the button for
    // switching the driver is gone.
    inputs.cameraDriverStatus = QStringLiteral("sony-wrong-driver");
    panel(inputs);
    EXPECT_TRUE(has(QStringLiteral("hwSonyDriverSection")));
    EXPECT_EQ(text(QStringLiteral("hwSonyDriverHelp")), en().hwSonyDriverWrongHelp());
    EXPECT_FALSE(has(QStringLiteral("hwUseMivoboxDriver")));

    // No driver status means it is still being read: the line says loading and neither choice is
    // marked active, yet both can be pressed.
    inputs.cameraDriverStatus = std::nullopt;
    panel(inputs);
    EXPECT_TRUE(has(QStringLiteral("hwCameraDriverSection")));
    EXPECT_EQ(text(QStringLiteral("hwActiveDriverLine")), en().hwActiveDriverLine(en().loading()));
    for (const char* name : {"hwUseMivoboxDriver", "hwUseOtherDriver"}) {
        EXPECT_FALSE(find(QLatin1String(name))->property("active").toBool()) << name;
        EXPECT_TRUE(find(QLatin1String(name))->isEnabled()) << name;
    }

    int switches = 0;
    // With the driver known, its button is marked active and a click must still reach the
    // callback, so the same driver can be chosen again.
    inputs.cameraDriverStatus = QStringLiteral("mivobox");
    inputs.onUseMivoboxDriver = [&] { ++switches; };
    panel(inputs);
    EXPECT_TRUE(find(QStringLiteral("hwUseMivoboxDriver"))->property("active").toBool());
    QTest::mouseClick(find<QPushButton>(QStringLiteral("hwUseMivoboxDriver")), Qt::LeftButton);
    EXPECT_EQ(switches, 1) << "the active one is still usable";
}

TEST_F(HardwarePanelsTest, TheChecklistIsTheCameraMakers) {
    struct Case {
        std::optional<QString> driver;
        std::optional<QString> camera;
        CameraChecklistVendor vendor;
        int items;
    };
    // The first case is decided by the name alone. In the second the Canon name wins over a Sony
    // driver, in the third the driver decides because there is no name, and the last falls back to
    // Canon. The item counts differ between the makers, so a wrong list is noticed in the panel as
    // well.
    const Case cases[] = {
        {QStringLiteral("mivobox"), QStringLiteral("Nikon Z 30"), CameraChecklistVendor::nikon, 11},
        {QStringLiteral("sony"), QStringLiteral("Canon EOS R50"), CameraChecklistVendor::canon, 9},
        {QStringLiteral("sony"), std::nullopt, CameraChecklistVendor::sony, 8},
        {std::nullopt, std::nullopt, CameraChecklistVendor::canon, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.camera.value_or(QStringLiteral("-")).toStdString());
        EXPECT_EQ(checklistVendorFor(c.driver, c.camera), c.vendor);
        AdminHardwareControlInputs inputs;
        inputs.cameraDriverStatus = c.driver;
        // Without a camera name no snapshot is given at all, so the panel has to choose from the
        // driver alone.
        if (c.camera) {
            inputs.hardware = snapshot(*c.camera, QString());
        }
        panel(inputs);
        EXPECT_EQ(int(panel_->findChildren<QWidget*>(QStringLiteral("hwChecklistItem")).size()),
                  c.items);
    }
}

TEST_F(HardwarePanelsTest, TheEntryCodesButtonSpeaksCzechForCzechAndSlovak) {
    // Slovak shares the Czech label, and German stands for the languages that get the English one.
    const struct {
        const char16_t* language;
        const char* label;
    } cases[] = {{u"sk", "Vstupní kódy"}, {u"cs", "Vstupní kódy"}, {u"de", "Entry codes"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        panel({}, l10n::lookupAppLocalizations(c.language));
        // Only the end of the button's text is compared, so something may stand before the label.
        EXPECT_TRUE(find<QPushButton>(QStringLiteral("hwEntryCodes"))
                        ->text()
                        .endsWith(QString::fromUtf8(c.label)));
        // The inputs are empty, so neither button has a callback and both must be disabled.
        EXPECT_FALSE(find(QStringLiteral("hwEntryCodes"))->isEnabled()) << "no event given";
        EXPECT_FALSE(find(QStringLiteral("hwOpenEventFolder"))->isEnabled());
    }
}

TEST_F(HardwarePanelsTest, EachPartShowsItsSections) {
    const struct {
        HardwarePanelPart part;
        QStringList shown;
        QStringList absent;
    } cases[] = {
        {HardwarePanelPart::all,
         {"hwStatusSection", "hwServiceSection", "hwCameraSetupSection", "hwCameraDriverSection",
          "hwPrinterSection", "hwCameraChecklistSection", "hwStatusBox"},
         {}},
        {HardwarePanelPart::booth,
         {"hwStatusSection", "hwServiceSection", "hwPrinterSection", "hwStatusBox"},
         {"hwCameraSetupSection", "hwCameraDriverSection", "hwCameraChecklistSection"}},
        {HardwarePanelPart::camera,
         {"hwCameraSetupSection", "hwCameraDriverSection", "hwCameraChecklistSection"},
         {"hwStatusSection", "hwServiceSection", "hwPrinterSection", "hwStatusBox"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.part));
        AdminHardwareControlInputs inputs;
        inputs.part = c.part;
        // A status text is given in every case, so the camera part lacks the status box because of
        // its part and not for want of a text.
        inputs.statusText = QStringLiteral("Core ready");
        panel(inputs);
        for (const QString& name : c.shown) {
            EXPECT_TRUE(has(name)) << name.toStdString();
        }
        for (const QString& name : c.absent) {
            EXPECT_FALSE(has(name)) << name.toStdString();
        }
    }
}

TEST_F(HardwarePanelsTest, WithoutASnapshotTheLinesSayUnknown) {
    // Entirely empty inputs, as before the first reading: each line needs a wording of its own for
    // a missing value.
    panel({});
    EXPECT_EQ(text(QStringLiteral("hwCameraLine")), en().hwCameraLineUnknown());
    EXPECT_EQ(text(QStringLiteral("hwCameraStatusLine")), en().hwCameraStatusLineLoading());
    EXPECT_EQ(text(QStringLiteral("hwPreviewLine")), en().hwPreviewLineStopped());
    EXPECT_EQ(text(QStringLiteral("hwPrinterLine")), en().hwPrinterLineNotFound());
    EXPECT_EQ(text(QStringLiteral("hwPrinterStatusLine")), en().hwPrinterStatusLineLoading());
    EXPECT_EQ(text(QStringLiteral("hwNoPrinters")), en().hwNoWindowsPrinters());
    // The preferences page belongs to one printer and needs a selected name; the general settings
    // page does not.
    EXPECT_FALSE(find(QStringLiteral("hwPrintingPreferences"))->isEnabled());
    EXPECT_TRUE(find(QStringLiteral("hwPrinterSettings"))->isEnabled());
}

TEST_F(HardwarePanelsTest, APrinterNotListedLeavesTheListWithoutAValue) {
    std::vector<QString> chosen;
    AdminHardwareControlInputs inputs;
    // The selected printer is not among the listed ones, as when it was removed from the system
    // after being chosen.
    inputs.hardware = snapshot(QStringLiteral("Canon EOS R50"), QStringLiteral("Gone Printer"));
    inputs.onSelectPrinter = [&](const QString& name) { chosen.push_back(name); };
    panel(inputs);
    auto* picker = find<QComboBox>(QStringLiteral("hwPrinterPicker"));
    // Index -1 shows no choice, so the list does not pretend that its first printer is the
    // selected one.
    EXPECT_EQ(picker->currentIndex(), -1);
    EXPECT_EQ(picker->itemText(0), QStringLiteral("DP-DS620 · DNP DS620"));
    // The shortcut follows the selected name, even though the list has no entry for it.
    EXPECT_TRUE(find(QStringLiteral("hwPrintingPreferences"))->isEnabled());
    // From no choice, Down moves to the first entry. The callback must get the printer's system
    // name, DP-DS620, and not the longer text shown in the list.
    QTest::keyClick(picker, Qt::Key_Down);
    EXPECT_EQ(chosen, std::vector<QString>{QStringLiteral("DP-DS620")});

    // While an action is running the printer cannot be changed.
    inputs.busy = true;
    panel(inputs);
    EXPECT_FALSE(find(QStringLiteral("hwPrinterPicker"))->isEnabled());
}

TEST_F(HardwarePanelsTest, ThePrinterTestSwitchSetsTheFlagOnly) {
    panel({});
    auto* toggle = find(QStringLiteral("hw-printer-test-mode"))
                       ->findChild<QCheckBox*>(QStringLiteral("adminSettingSwitchToggle"));
    ASSERT_NE(toggle, nullptr);
    // The click goes to the middle of the toggle's own rectangle, in its own coordinates.
    QTest::mouseClick(toggle, Qt::LeftButton, {}, toggle->rect().center());
    EXPECT_TRUE(devices::boothPrinterTestMode().value());
    EXPECT_EQ(text(QStringLiteral("hwStatusText")), QString()) << "no status text";
    // The other switches follow their flags by themselves.
    devices::boothCameraMirrored().set(true);
    // The flag was set behind the panel's back, so the switch can only be checked if it listens to
    // the flag. No new panel is drawn in between.
    EXPECT_TRUE(find(QStringLiteral("hwMirror"))
                    ->findChild<QCheckBox*>(QStringLiteral("adminSettingSwitchToggle"))
                    ->isChecked());
    // TearDown resets only the printer test flag, so this one is put back here.
    devices::boothCameraMirrored().set(false);
}

TEST_F(HardwarePanelsTest, ThePrinterShortcutsOpenTheCupsPagesWithOneArgument) {
    const platform::ScopedTempFolder folder("hw-printer-pages");
    const fs::path script = folder.path() / "opener";
    {
        // The inner block closes the stream before the script is used: its text is then on disk,
        // and the system does not refuse to run a file still open for writing.
        std::ofstream out(script);
        // The script writes its argument count and then each argument on a line of its own. The
        // file name ends in the shell's process id, so separate runs get separate files.
        out << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"" << folder.path().string()
            << "/args.$$\"\n";
    }
    // Without the execute permission the opener could not be started by its path.
    fs::permissions(script, fs::perms::owner_all);
    // Spaces, double quotes and an apostrophe must reach the page address encoded, as %20, %22 and
    // %27, and must not split it into several arguments.
    const QString name = QStringLiteral("Studio \"A\" Printer's 2");
    AdminHardwareControlInputs inputs;
    inputs.hardware = snapshot(QStringLiteral("Canon EOS R50"), name);
    inputs.printerPagesOpener = QString::fromStdString(script.string());
    panel(inputs);

    // Reads the folder anew at each call, since the files appear while the test is waiting.
    const auto recorded = [&]() {
        std::vector<std::string> runs;
        for (const auto& entry : fs::directory_iterator(folder.path())) {
            if (entry.path().filename().string().starts_with("args.")) {
                runs.push_back(mivo::testing::readFileText(entry.path()));
            }
        }
        return runs;
    };
    QTest::mouseClick(find<QPushButton>(QStringLiteral("hwPrintingPreferences")), Qt::LeftButton);
    // The opener runs detached and reports nothing back, so its file is polled for, up to ten
    // seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorded().size() == 1; }, 10000));
    EXPECT_EQ(recorded()[0],
              "1\nhttp://localhost:631/printers/Studio%20%22A%22%20Printer%27s%202\n");
    // The first run's file is removed; otherwise the next wait for exactly one file would be
    // satisfied before the second click had any effect.
    for (const auto& entry : fs::directory_iterator(folder.path())) {
        if (entry.path().filename().string().starts_with("args.")) {
            fs::remove(entry.path());
        }
    }
    QTest::mouseClick(find<QPushButton>(QStringLiteral("hwPrinterSettings")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorded().size() == 1; }, 10000));
    // The general settings open the list of printers, with no name in the address.
    EXPECT_EQ(recorded()[0], "1\nhttp://localhost:631/printers/\n");
}

} // namespace
} // namespace mivo::admin
