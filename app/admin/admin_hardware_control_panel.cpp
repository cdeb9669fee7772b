// The hardware area's control panel: its sections by part, each a section card of the console.
#include "app/admin/admin_hardware_panels.h"
#include "app/admin/admin_pieces.h"
#include "app/admin/admin_printer_pages.h"
#include "app/admin/admin_wrap_layout.h"
#include "app/devices/device_flags.h"
#include "app/devices/hardware_messages.h"
#include "app/l10n/app_localizations.h"
#include "app/shell/theme.h"
#include "app/tutorial/tutorial_anchor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace mivo::admin {

namespace {

using tutorial::TutorialTarget;

QLabel* line(const QString& name, const QString& text, int pixels = 15,
             QFont::Weight weight = QFont::Normal) {
    auto* label = new QLabel(text);
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setFont(shell::themeFont(pixels, weight));
    return label;
}

// An outlined button with its glyph before the text; without a callback it is disabled.
QPushButton* actionButton(const QString& name, const QString& glyph, const QString& text,
                          const std::function<void()>& onTap,
                          shell::ButtonKind kind = shell::ButtonKind::outlined) {
    auto* button = new QPushButton(glyph + QStringLiteral("  ") + text);
    button->setObjectName(name);
    shell::setButtonKind(button, kind);
    button->setEnabled(bool(onTap));
    if (onTap) {
        QObject::connect(button, &QPushButton::clicked, button, [onTap] { onTap(); });
    }
    return button;
}

QWidget* anchored(QWidget* widget, TutorialTarget target, tutorial::TutorialController* tour) {
    new tutorial::TutorialAnchor(target, widget, tour);
    return widget;
}

// A switch row that shows a process-wide flag and follows it.
AdminSettingSwitch* flagSwitch(const QString& name, const QString& title, const QString& help,
                               devices::DeviceFlag& flag, std::function<void(bool)> onChanged) {
    auto* row = new AdminSettingSwitch(title, help, flag.value(), std::move(onChanged));
    row->setObjectName(name);
    QCheckBox* toggle = row->toggle();
    QObject::connect(&flag, &devices::DeviceFlag::changed, toggle, [toggle](bool on) {
        const QSignalBlocker quiet(toggle);
        toggle->setChecked(on);
    });
    return row;
}

class ControlSections {
  public:
    ControlSections(const l10n::AppLocalizations& texts, tutorial::TutorialController* tour,
                    const AdminHardwareControlInputs& inputs)
        : texts_(texts), tour_(tour), in_(inputs) {}

    QWidget* status() const {
        std::vector<QWidget*> lines;
        const std::optional<devices::HardwareSnapshot>& hardware = in_.hardware;
        lines.push_back(line(QStringLiteral("hwCameraLine"),
                             hardware ? texts_.hwCameraLine(hardware->camera().name())
                                      : texts_.hwCameraLineUnknown()));
        lines.push_back(line(QStringLiteral("hwCameraStatusLine"),
                             hardware ? texts_.hwCameraStatusLine(
                                            devices::hardwareMessage(texts_, hardware->camera()))
                                      : texts_.hwCameraStatusLineLoading()));
        lines.push_back(
            line(QStringLiteral("hwPreviewLine"), hardware && hardware->camera().previewing()
                                                      ? texts_.hwPreviewLineRunning()
                                                      : texts_.hwPreviewLineStopped()));
        lines.push_back(line(QStringLiteral("hwPrinterLine"),
                             hardware ? texts_.hwPrinterLine(hardware->selectedPrinter())
                                      : texts_.hwPrinterLineNotFound()));
        lines.push_back(
            line(QStringLiteral("hwPaperCutLine"), hardware && hardware->printerSupportsCut()
                                                       ? texts_.hwPaperCutLineSupported()
                                                       : texts_.hwPaperCutLineUnsupported()));
        lines.push_back(line(
            QStringLiteral("hwPrinterStatusLine"),
            in_.printerStatus
                ? texts_.hwPrinterStatusLine(devices::hardwareMessage(texts_, *in_.printerStatus))
                : texts_.hwPrinterStatusLineLoading()));
        lines.push_back(mediaCard());
        if (in_.lastPrintJob) {
            lines.push_back(line(QStringLiteral("hwPrintJobLine"),
                                 devices::hardwareMessage(texts_, *in_.lastPrintJob)));
        }
        auto* section = new AdminSection(texts_.tutorialHwStatusTitle(), lines);
        section->setObjectName(QStringLiteral("hwStatusSection"));
        return anchored(section, TutorialTarget::hwStatusSection, tour_);
    }

    QWidget* mediaCard() const {
        const std::optional<devices::PrinterStatus>& status = in_.printerStatus;
        const std::optional<qint64> remaining =
            status ? status->mediaRemaining() : std::optional<qint64>();
        const MediaTone tone = mediaTone(status);
        const QColor colour = mediaToneColour(tone);
        auto* card = new QFrame;
        card->setObjectName(QStringLiteral("hwMediaCard"));
        card->setProperty("tone", int(tone));
        QColor tint = colour;
        tint.setAlpha(30);
        card->setStyleSheet(QStringLiteral("QFrame#hwMediaCard { background: %1; border: 1px "
                                           "solid %2; border-radius: 16px; }")
                                .arg(tint.name(QColor::HexArgb), colour.name()));
        auto* row = new QHBoxLayout(card);
        row->setContentsMargins(16, 12, 16, 12);
        row->setSpacing(12);
        // The inventory icon.
        auto* icon = new QLabel(QStringLiteral("\u25A4"));
        icon->setFont(shell::themeFont(26));
        QPalette tonePalette = icon->palette();
        tonePalette.setColor(QPalette::WindowText, colour);
        icon->setPalette(tonePalette);
        row->addWidget(icon, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(4);
        QLabel* main =
            line(QStringLiteral("hwMediaMain"),
                 remaining ? texts_.printsRemaining(*remaining) : texts_.printsRemainingUnknown(),
                 17, QFont::Black);
        main->setPalette(tonePalette);
        texts->addWidget(main);
        if (remaining) {
            QString media = status->mediaType();
            media.replace(QLatin1Char('x'), QStringLiteral("\u00D7"));
            const std::optional<QString> detail =
                mediaDetailLine(texts_, media, status->lifetimePrints());
            if (detail) {
                texts->addWidget(line(QStringLiteral("hwMediaDetail"), *detail, 13));
            }
        }
        row->addLayout(texts, 1);
        return card;
    }

    QWidget* service() const {
        std::vector<QWidget*> children;
        if (in_.busy) {
            auto* bar = new QProgressBar;
            bar->setObjectName(QStringLiteral("hwBusyBar"));
            bar->setRange(0, 0);
            bar->setTextVisible(false);
            bar->setFixedHeight(6);
            children.push_back(bar);
        }
        auto* buttons = new QWidget;
        auto* wrap = new AdminWrapLayout(10, 10, buttons);
        const auto add = [&](QPushButton* button, std::optional<TutorialTarget> target) {
            wrap->addWidget(target ? anchored(button, *target, tour_) : button);
        };
        add(actionButton(QStringLiteral("hwRefresh"), QStringLiteral("\u21BB"),
                         texts_.tutorialHwRefreshTitle(), in_.onRefresh),
            TutorialTarget::hwRefresh);
        add(actionButton(QStringLiteral("hwConnectCamera"), QStringLiteral("\u221E"),
                         texts_.tutorialHwConnectCameraTitle(), in_.onConnectCamera),
            TutorialTarget::hwConnectCamera);
        add(actionButton(QStringLiteral("hwStartPreview"), QStringLiteral("\u25B6"),
                         texts_.tutorialHwStartPreviewTitle(), in_.onStartPreview),
            TutorialTarget::hwStartPreview);
        add(actionButton(QStringLiteral("hwResetCameraUsb"), QStringLiteral("\u21C5"),
                         texts_.resetCameraUsbAction(), in_.onResetCameraUsb),
            TutorialTarget::hwResetCameraUsb);
        add(actionButton(QStringLiteral("hwTestPhoto"), QStringLiteral("\u25C9"),
                         texts_.tutorialHwTestPhotoTitle(), in_.onTestPhoto),
            TutorialTarget::hwTestPhoto);
        add(actionButton(QStringLiteral("hwTestPrint"), QStringLiteral("\u25A5"),
                         texts_.tutorialHwTestPrintTitle(), in_.onTestPrint),
            TutorialTarget::hwTestPrint);
        add(actionButton(QStringLiteral("hwEntryCodes"), QStringLiteral("\u2731"),
                         entryCodesLabel(texts_.localeName()), in_.onEntryCodes),
            std::nullopt);
        add(actionButton(QStringLiteral("hwOpenEventFolder"), QStringLiteral("\u2750"),
                         texts_.hwOpenEventFolderAction(), in_.onOpenEventFolder),
            std::nullopt);
        children.push_back(buttons);

        // Only the flag: no status text, nothing stored.
        children.push_back(
            flagSwitch(QStringLiteral("hw-printer-test-mode"), texts_.hwPrinterTestModeLabel(),
                       texts_.hwPrinterTestModeHelp(), devices::boothPrinterTestMode(),
                       [](bool on) { devices::boothPrinterTestMode().set(on); }));
        children.push_back(statusBox());
        auto* section = new AdminSection(texts_.hwServiceActionsSectionTitle(), children);
        section->setObjectName(QStringLiteral("hwServiceSection"));
        return section;
    }

    QWidget* statusBox() const {
        auto* box = new QFrame;
        box->setObjectName(QStringLiteral("hwStatusBox"));
        box->setStyleSheet(QStringLiteral("QFrame#hwStatusBox { border: 1px solid %1; "
                                          "border-radius: 14px; }")
                               .arg(shell::themeColors().outlineVariant.name()));
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(14, 12, 14, 12);
        row->setSpacing(12);
        auto* icon = new QLabel(QStringLiteral("\u2139"));
        icon->setFont(shell::themeFont(22));
        row->addWidget(icon, 0, Qt::AlignTop);
        auto* column = new QVBoxLayout;
        column->setSpacing(4);
        column->addWidget(line(QString(), texts_.statusSection(), 15, QFont::Black));
        column->addWidget(line(QStringLiteral("hwStatusText"), in_.statusText, 14));
        row->addLayout(column, 1);
        return box;
    }

    QWidget* cameraSetup() const {
        const auto forward = [](const std::function<void(bool)>& callback) {
            return [callback](bool on) {
                if (callback) {
                    callback(on);
                }
            };
        };
        AdminSettingSwitch* mirror = flagSwitch(
            QStringLiteral("hwMirror"), texts_.hwMirrorCameraLabel(), texts_.hwMirrorCameraHelp(),
            devices::boothCameraMirrored(), forward(in_.onCameraMirrorChanged));
        mirror->toggle()->setEnabled(!in_.busy);
        AdminSettingSwitch* flash =
            flagSwitch(QStringLiteral("hwStudioFlash"), texts_.hwStudioFlashLabel(),
                       texts_.hwStudioFlashHelp(), devices::boothStudioFlash(),
                       forward(in_.onStudioFlashChanged));
        flash->toggle()->setEnabled(!in_.busy);
        auto* section =
            new AdminSection(texts_.hwCameraSetupSectionTitle(),
                             {anchored(mirror, TutorialTarget::hwMirror, tour_), flash});
        section->setObjectName(QStringLiteral("hwCameraSetupSection"));
        return section;
    }

    QWidget* driver() const {
        const std::optional<QString>& code = in_.cameraDriverStatus;
        AdminSection* section = nullptr;
        if (code && code->startsWith(QLatin1String("sony"))) {
            QLabel* name = line(QStringLiteral("hwActiveDriverLine"),
                                devices::cameraDriverName(texts_, *code), 16, QFont::Bold);
            QLabel* help = line(QStringLiteral("hwSonyDriverHelp"),
                                *code == QLatin1String("sony") ? texts_.hwSonyDriverReadyHelp()
                                                               : texts_.hwSonyDriverWrongHelp(),
                                13);
            section = new AdminSection(texts_.hwSonyDriverSectionTitle(), {name, help});
            section->setObjectName(QStringLiteral("hwSonyDriverSection"));
        } else {
            QLabel* active =
                line(QStringLiteral("hwActiveDriverLine"),
                     texts_.hwActiveDriverLine(code ? devices::cameraDriverName(texts_, *code)
                                                    : texts_.loading()),
                     16, QFont::Bold);
            QLabel* explainer =
                line(QStringLiteral("hwDriverExplainer"), texts_.hwCameraDriverExplainer(), 13);
            auto* buttons = new QWidget;
            auto* row = new AdminWrapLayout(10, 10, buttons);
            row->addWidget(driverButton(QStringLiteral("hwUseMivoboxDriver"),
                                        QStringLiteral("\u25C9"), texts_.useMivoboxDriverAction(),
                                        code == QStringLiteral("mivobox"), in_.onUseMivoboxDriver));
            row->addWidget(driverButton(QStringLiteral("hwUseOtherDriver"),
                                        QStringLiteral("\u25CE"), texts_.useDslrBoothDriverAction(),
                                        code == QStringLiteral("dslrbooth"), in_.onUseOtherDriver));
            section = new AdminSection(texts_.tutorialHwCameraDriverTitle(),
                                       {active, explainer, buttons});
            section->setObjectName(QStringLiteral("hwCameraDriverSection"));
        }
        return anchored(section, TutorialTarget::hwCameraDriver, tour_);
    }

    // Filled with a check mark while its driver is the active one; always usable.
    static QPushButton* driverButton(const QString& name, const QString& glyph, const QString& text,
                                     bool active, const std::function<void()>& onTap) {
        QPushButton* button =
            actionButton(name, active ? QStringLiteral("\u2713") : glyph, text,
                         onTap ? onTap : std::function<void()>([] {}),
                         active ? shell::ButtonKind::filled : shell::ButtonKind::outlined);
        button->setProperty("active", active);
        return button;
    }

    QWidget* printer() const {
        std::vector<QWidget*> children;
        const std::optional<devices::HardwareSnapshot>& hardware = in_.hardware;
        if (hardware && !hardware->printers().isEmpty()) {
            auto* caption = line(QString(), texts_.hwPrinterPickerLabel(), 14, QFont::Bold);
            children.push_back(caption);
            auto* picker = new QComboBox;
            picker->setObjectName(QStringLiteral("hwPrinterPicker"));
            picker->setMinimumHeight(shell::kTonalButtonMinHeight + 8);
            picker->setFont(shell::themeFont(16));
            picker->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
            picker->setMinimumContentsLength(12);
            int current = -1;
            for (const devices::PrinterDevice& device : hardware->printers()) {
                if (device.name() == hardware->selectedPrinter()) {
                    current = picker->count();
                }
                picker->addItem(device.name() + QStringLiteral(" · ") + device.driver(),
                                device.name());
            }
            picker->setCurrentIndex(current);
            picker->setEnabled(!in_.busy);
            if (in_.onSelectPrinter) {
                const std::function<void(const QString&)> onSelect = in_.onSelectPrinter;
                QObject::connect(picker, &QComboBox::activated, picker, [picker, onSelect](int i) {
                    if (i >= 0) {
                        onSelect(picker->itemData(i).toString());
                    }
                });
            }
            children.push_back(picker);
            children.push_back(line(QString(), texts_.hwPrinterPickerHelp(), 13));
        } else {
            children.push_back(line(QStringLiteral("hwNoPrinters"), texts_.hwNoWindowsPrinters()));
        }
        const QString opener = in_.printerPagesOpener;
        const QString selected = hardware ? hardware->selectedPrinter() : QString();
        auto* buttons = new QWidget;
        auto* row = new AdminWrapLayout(10, 10, buttons);
        row->addWidget(actionButton(QStringLiteral("hwPrinterSettings"), QStringLiteral("\u2699"),
                                    texts_.hwWindowsPrinterSettingsAction(),
                                    [opener] { openPrinterPage(opener, printersPageAddress()); }));
        std::function<void()> preferences;
        if (!selected.isEmpty()) {
            preferences = [opener, selected] {
                openPrinterPage(opener, printerPageAddress(selected));
            };
        }
        row->addWidget(actionButton(QStringLiteral("hwPrintingPreferences"),
                                    QStringLiteral("\u2630"), texts_.hwPrintingPreferencesAction(),
                                    preferences));
        children.push_back(buttons);
        auto* section = new AdminSection(texts_.tutorialHwPrinterTitle(), children);
        section->setObjectName(QStringLiteral("hwPrinterSection"));
        return anchored(section, TutorialTarget::hwPrinterSection, tour_);
    }

    QWidget* checklist() const {
        const std::optional<QString> name =
            in_.hardware ? std::optional<QString>(in_.hardware->camera().name()) : std::nullopt;
        const l10n::CameraChecklistVendor vendor = checklistVendorFor(in_.cameraDriverStatus, name);
        std::vector<QWidget*> items;
        for (const QString& text : l10n::cameraChecklist(texts_, vendor)) {
            auto* item = new QWidget;
            item->setObjectName(QStringLiteral("hwChecklistItem"));
            auto* row = new QHBoxLayout(item);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(10);
            auto* tick = new QLabel(QStringLiteral("\u2714"));
            tick->setFont(shell::themeFont(16));
            row->addWidget(tick, 0, Qt::AlignTop);
            QLabel* label = line(QStringLiteral("hwChecklistText"), text, 14);
            row->addWidget(label, 1);
            items.push_back(item);
        }
        auto* section = new AdminSection(texts_.hwCameraChecklistSectionTitle(), items);
        section->setObjectName(QStringLiteral("hwCameraChecklistSection"));
        section->setProperty("vendor", int(vendor));
        return section;
    }

  private:
    const l10n::AppLocalizations& texts_;
    tutorial::TutorialController* tour_;
    const AdminHardwareControlInputs& in_;
};

} // namespace

AdminHardwareControlPanel::AdminHardwareControlPanel(const l10n::AppLocalizations& texts,
                                                     tutorial::TutorialController* tour,
                                                     AdminHardwareControlInputs inputs,
                                                     QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("hwControlPanel"));
    const ControlSections sections(texts, tour, inputs);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);
    switch (inputs.part) {
    case HardwarePanelPart::all:
        for (QWidget* section : {sections.status(), sections.service(), sections.cameraSetup(),
                                 sections.driver(), sections.printer(), sections.checklist()}) {
            column->addWidget(section);
        }
        break;
    case HardwarePanelPart::booth:
        for (QWidget* section : {sections.status(), sections.service(), sections.printer()}) {
            column->addWidget(section);
        }
        break;
    case HardwarePanelPart::camera:
        for (QWidget* section : {sections.cameraSetup(), sections.driver(), sections.checklist()}) {
            column->addWidget(section);
        }
        break;
    }
}

} // namespace mivo::admin
