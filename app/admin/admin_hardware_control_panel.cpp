// The hardware area's control panel: its sections by part, each a section card of the console.
#include "app/admin/admin_hardware_panels.h"
#include "app/admin/admin_pieces.h"
#include "app/admin/admin_printer_pages.h"
#include "app/admin/admin_wrap_layout.h"
#include "app/devices/device_flags.h"
#include "app/devices/hardware_messages.h"
#include "app/l10n/app_localizations.h"
#include "app/shell/theme.h"
#include "app/shell/themed_widgets.h"
#include "app/tutorial/tutorial_anchor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <map>
#include <utility>

namespace mivo::admin {

namespace {

using tutorial::TutorialTarget;

// Builds a word-wrapping label in the theme's font. The object name is also the key under which
// showInPlace finds the status lines again; fixed captions that are never rewritten pass an empty
// name.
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
    QPushButton* button = shell::makeButton(glyph + QStringLiteral("  ") + text, name, kind);
    // An empty std::function converts to false, so callers switch a button off by passing no
    // callback instead of a separate flag.
    button->setEnabled(bool(onTap));
    if (onTap) {
        // The lambda holds its own copy of the callback, because the reference is valid only
        // during this call. The button is the connection's context as well, so the connection ends
        // with it.
        QObject::connect(button, &QPushButton::clicked, button, [onTap] { onTap(); });
    }
    return button;
}

// Hands the same widget back, so a section or button can be registered as a tour target in the
// middle of a child list or a return statement.
QWidget* anchored(QWidget* widget, TutorialTarget target, tutorial::TutorialController* tour) {
    new tutorial::TutorialAnchor(target, widget, tour);
    return widget;
}

// A switch row that shows a process-wide flag and follows it.
AdminSettingSwitch* flagSwitch(const QString& name, const QString& title, const QString& help,
                               devices::DeviceFlag& flag, std::function<void(bool)> onChanged) {
    // The starting position comes from the flag itself; after that the connection below keeps the
    // two in step.
    auto* row = new AdminSettingSwitch(title, help, flag.value(), std::move(onChanged));
    row->setObjectName(name);
    QCheckBox* toggle = row->toggle();
    // The flag is process-wide and can outlive the row. Naming the toggle as the context drops the
    // connection when the toggle is deleted, so the lambda never runs on a dangling pointer.
    QObject::connect(&flag, &devices::DeviceFlag::changed, toggle, [toggle](bool on) {
        // setChecked would otherwise emit the toggle's signals, and a change that came from the
        // flag would be reported as if the user had flipped the switch.
        const QSignalBlocker quiet(toggle);
        toggle->setChecked(on);
    });
    return row;
}

// The texts of the status lines by their labels' names, in their order.
std::vector<std::pair<QString, QString>> statusLines(const l10n::AppLocalizations& texts,
                                                     const AdminHardwareControlInputs& in) {
    const std::optional<devices::HardwareSnapshot>& hardware = in.hardware;
    // The same six names come back in the same order whatever is known, so status() can build
    // labels from them and showInPlace can match them later. A missing snapshot or printer status
    // picks the text for the unknown, loading, stopped, not found or unsupported case rather than
    // leaving a line out.
    return {
        {QStringLiteral("hwCameraLine"),
         hardware ? texts.hwCameraLine(hardware->camera().name()) : texts.hwCameraLineUnknown()},
        {QStringLiteral("hwCameraStatusLine"),
         hardware ? texts.hwCameraStatusLine(devices::hardwareMessage(texts, hardware->camera()))
                  : texts.hwCameraStatusLineLoading()},
        {QStringLiteral("hwPreviewLine"), hardware && hardware->camera().previewing()
                                              ? texts.hwPreviewLineRunning()
                                              : texts.hwPreviewLineStopped()},
        {QStringLiteral("hwPrinterLine"), hardware
                                              ? texts.hwPrinterLine(hardware->selectedPrinter())
                                              : texts.hwPrinterLineNotFound()},
        {QStringLiteral("hwPaperCutLine"), hardware && hardware->printerSupportsCut()
                                               ? texts.hwPaperCutLineSupported()
                                               : texts.hwPaperCutLineUnsupported()},
        {QStringLiteral("hwPrinterStatusLine"),
         in.printerStatus
             ? texts.hwPrinterStatusLine(devices::hardwareMessage(texts, *in.printerStatus))
             : texts.hwPrinterStatusLineLoading()},
    };
}

// What the media card says: its main line and, when known, its detail line.
struct MediaTexts {
    QString main;
    // Empty means that the card gets no detail label at all, not a blank one.
    std::optional<QString> detail;
};

MediaTexts mediaTexts(const l10n::AppLocalizations& texts,
                      const std::optional<devices::PrinterStatus>& status) {
    // Two different absences end in one empty value: no printer status yet, and a status that
    // carries no count. A value here therefore proves that status is set, which the dereferences
    // after the early return rely on.
    const std::optional<qint64> remaining =
        status ? status->mediaRemaining() : std::optional<qint64>();
    if (!remaining) {
        return {texts.printsRemainingUnknown(), std::nullopt};
    }
    QString media = status->mediaType();
    // Swaps each lower-case x for the multiplication sign, so a media type of "10x15" is shown as
    // "10×15". Any other x in the string would be changed too.
    media.replace(QLatin1Char('x'), QStringLiteral("\u00D7"));
    return {texts.printsRemaining(*remaining),
            mediaDetailLine(texts, media, status->lifetimePrints())};
}

// The card tinted and bordered in the tone, its icon and main line in it.
void paintMediaTone(QFrame* card, QLabel* icon, QLabel* main, MediaTone tone) {
    // Used both when the card is built and when showInPlace sees a new tone, so it sets every
    // colour afresh and depends on nothing left from the previous tone.
    const QColor colour = mediaToneColour(tone);
    card->setProperty("tone", int(tone));
    QColor tint = colour;
    // 30 of 255 is about 12 percent opacity. HexArgb below is needed to keep it: the tint is
    // written as #1e followed by the colour, while the border uses the plain opaque name.
    tint.setAlpha(30);
    // The selector names the card's object name because QLabel derives from QFrame; a bare QFrame
    // rule would also draw the border and background on the labels inside the card.
    card->setStyleSheet(QStringLiteral("QFrame#hwMediaCard { background: %1; border: 1px "
                                       "solid %2; border-radius: 16px; }")
                            .arg(tint.name(QColor::HexArgb), colour.name()));
    for (QLabel* label : {icon, main}) {
        QPalette tonePalette = label->palette();
        tonePalette.setColor(QPalette::WindowText, colour);
        label->setPalette(tonePalette);
    }
}

// A failure on the status line reads in the error colour.
void paintStatusTone(QLabel* label, bool error) {
    // The property remembers which tone is painted. showInPlace reads it back to decide whether
    // the label needs repainting, so it must change together with the palette.
    label->setProperty("error", error);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText,
                     error ? shell::themeColors().error : shell::themeColors().onSurface);
    label->setPalette(palette);
}

// Everything but these texts makes the panel's controls; equal shapes keep the controls, so an
// open printer list stays open while a new printer status is read.
QStringList shapeOf(const l10n::AppLocalizations& texts, const AdminHardwareControlInputs& in) {
    // Whatever decides which widgets exist, or how they are set up, has to be listed here;
    // otherwise showInPlace would keep controls built for other inputs. Values that only change
    // the text of a label in Live stay out. A count going from 200 to 199 leaves the shape equal,
    // while a change of busy alters it, since the progress bar and the enabled switches depend on
    // it.
    QStringList shape{QString::number(int(in.part)),
                      QString::number(in.busy),
                      QString::number(in.hardware.has_value()),
                      QString::number(in.lastPrintJob.has_value()),
                      QString::number(bool(in.onOpenEventFolder)),
                      QString::number(bool(in.onEntryCodes)),
                      in.cameraDriverStatus.value_or(QStringLiteral("<none>")),
                      in.printerPagesOpener};
    // The media card's detail line comes and goes with the count and what goes with it.
    shape << QString::number(mediaTexts(texts, in.printerStatus).detail.has_value());
    // The first nine entries are fixed and the third says whether a snapshot exists, so the
    // variable tail cannot be confused with them. Two printers give 9 + 2 + 2 × 2 = 15 entries, no
    // snapshot gives 9. The printers' order counts as well, because the picker lists them in it.
    if (in.hardware) {
        shape << in.hardware->selectedPrinter() << in.hardware->camera().name();
        for (const devices::PrinterDevice& device : in.hardware->printers()) {
            shape << device.name() << device.driver();
        }
    }
    return shape;
}

} // namespace

// The labels whose texts follow the inputs in place (none where the part shows no status).
struct AdminHardwareControlPanel::Live {
    // Keyed by object name. The pointers here and below do not own their labels; the widget tree
    // does. The map stays empty when the part builds no status section.
    std::map<QString, QLabel*> lines;
    QFrame* mediaCard = nullptr;
    QLabel* mediaIcon = nullptr;
    QLabel* mediaMain = nullptr;
    // Null when the card was built without a detail line; the shape then keeps showInPlace from
    // having a detail text to write.
    QLabel* mediaDetail = nullptr;
    // Null until a panel is built with a last print job. The first job changes the shape, so it
    // arrives with a new panel rather than in this one.
    QLabel* printJob = nullptr;
    QLabel* statusText = nullptr;
};

namespace {

// Builds the sections for one panel from one set of inputs and notes in Live the labels that may
// change later. It keeps references only and lives no longer than the panel's constructor, so
// callbacks connected to widgets must copy what they need and must not capture this or in_.
class ControlSections {
  public:
    ControlSections(const l10n::AppLocalizations& texts, tutorial::TutorialController* tour,
                    const AdminHardwareControlInputs& inputs, AdminHardwareControlPanel::Live& live)
        : texts_(texts), tour_(tour), in_(inputs), live_(live) {}

    // Creates one label per status line and files it under its name, then adds the media card and,
    // if there is one, the last print job. Calling it fills the Live entries that showInPlace
    // works through.
    QWidget* status() const {
        std::vector<QWidget*> lines;
        for (const auto& [name, text] : statusLines(texts_, in_)) {
            QLabel* label = line(name, text);
            live_.lines[name] = label;
            lines.push_back(label);
        }
        lines.push_back(mediaCard());
        if (in_.lastPrintJob) {
            live_.printJob = line(QStringLiteral("hwPrintJobLine"),
                                  devices::hardwareMessage(texts_, *in_.lastPrintJob));
            lines.push_back(live_.printJob);
        }
        auto* section = new AdminSection(texts_.tutorialHwStatusTitle(), lines);
        section->setObjectName(QStringLiteral("hwStatusSection"));
        return anchored(section, TutorialTarget::hwStatusSection, tour_);
    }

    // Starts from the same mediaTexts and mediaTone results that showInPlace compares with later,
    // so a fresh card and an updated one look the same for equal inputs.
    QWidget* mediaCard() const {
        auto* card = new QFrame;
        card->setObjectName(QStringLiteral("hwMediaCard"));
        auto* row = new QHBoxLayout(card);
        row->setContentsMargins(16, 12, 16, 12);
        row->setSpacing(12);
        // The inventory icon.
        auto* icon = new QLabel(QStringLiteral("\u25A4"));
        icon->setFont(shell::themeFont(26));
        row->addWidget(icon, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(4);
        const MediaTexts shown = mediaTexts(texts_, in_.printerStatus);
        QLabel* main = line(QStringLiteral("hwMediaMain"), shown.main, 17, QFont::Black);
        texts->addWidget(main);
        QLabel* detail = nullptr;
        if (shown.detail) {
            detail = line(QStringLiteral("hwMediaDetail"), *shown.detail, 13);
            texts->addWidget(detail);
        }
        // The stretch gives the text column the remaining width, which lets its wrapping labels
        // use the whole card beside the icon.
        row->addLayout(texts, 1);
        paintMediaTone(card, icon, main, mediaTone(in_.printerStatus));
        live_.mediaCard = card;
        live_.mediaIcon = icon;
        live_.mediaMain = main;
        live_.mediaDetail = detail;
        return card;
    }

    // Puts the busy bar, the action buttons, the test mode switch and the status box in one
    // section. The switch writes its flag directly; the flag's changed signal then comes back to
    // the toggle, where it is silenced.
    QWidget* service() const {
        std::vector<QWidget*> children;
        if (in_.busy) {
            auto* bar = new QProgressBar;
            bar->setObjectName(QStringLiteral("hwBusyBar"));
            // Equal minimum and maximum make Qt show a moving busy indicator instead of a
            // percentage, as no progress value is available here.
            bar->setRange(0, 0);
            bar->setTextVisible(false);
            bar->setFixedHeight(6);
            children.push_back(bar);
        }
        auto* buttons = new QWidget;
        auto* wrap = new AdminWrapLayout(10, 10, buttons);
        // Two buttons are not tour targets and pass no target; they go into the wrap layout
        // without an anchor.
        const auto add = [&](QPushButton* button, std::optional<TutorialTarget> target) {
            wrap->addWidget(target ? anchored(button, *target, tour_) : button);
        };
        // Being busy does not by itself disable these buttons. Each one is off exactly when its
        // callback is empty, so the inputs decide which actions are offered.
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

    // Shows the free status text of the inputs, with its error tone, under a fixed caption. Only
    // the text label goes into Live, since the frame and caption do not change.
    QWidget* statusBox() const {
        auto* box = new QFrame;
        box->setObjectName(QStringLiteral("hwStatusBox"));
        // Limited to the box by its object name, so the labels inside, which are QFrames too, get
        // no border.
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
        live_.statusText = line(QStringLiteral("hwStatusText"), in_.statusText, 14);
        paintStatusTone(live_.statusText, in_.statusIsError);
        column->addWidget(live_.statusText);
        row->addLayout(column, 1);
        return box;
    }

    QWidget* cameraSetup() const {
        // Wraps an optional callback in one that can always be called: with no callback given,
        // flipping the switch is simply ignored. The inner lambda copies the callback, as it
        // outlives the inputs. Unlike the test mode switch, these two only report the change and
        // do not write the flag here.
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
        // This is set once at build time. It stays right because busy is part of the shape, so a
        // change of it asks for a new panel.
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
        // Any code beginning with "sony" gets the section without driver buttons. Exactly "sony"
        // shows the ready help, a longer code the other help. An unknown code takes the else
        // branch, where the driver line reads as loading.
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
            // Comparing an empty optional with a string gives false, so while the driver is
            // unknown neither button is marked active. The same holds for any code other than
            // these two.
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
        // actionButton disables a button that has no callback. Passing a function that does
        // nothing instead keeps this one enabled, so its look shows only whether its driver is
        // active.
        QPushButton* button =
            actionButton(name, active ? QStringLiteral("\u2713") : glyph, text,
                         onTap ? onTap : std::function<void()>([] {}),
                         active ? shell::ButtonKind::filled : shell::ButtonKind::outlined);
        button->setProperty("active", active);
        return button;
    }

    // Offers a picker when the snapshot lists printers and a plain notice otherwise, which also
    // covers a missing snapshot. The two page buttons below are added in either case.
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
            // The width follows the minimum length set below instead of the longest entry, so a
            // long printer or driver name cannot stretch the panel.
            picker->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
            picker->setMinimumContentsLength(12);
            // -1 stays if the selected printer is not in the list. The explicit setCurrentIndex
            // after the loop is then needed, because Qt selects the first item by itself when it
            // is added to an empty combo box.
            int current = -1;
            for (const devices::PrinterDevice& device : hardware->printers()) {
                if (device.name() == hardware->selectedPrinter()) {
                    // The count before adding equals the index the item is about to get: for the
                    // third printer it is 2. If two entries had the same name, the later one would
                    // be picked.
                    current = picker->count();
                }
                // The driver is only for display. The bare name goes in as item data, because that
                // is what onSelectPrinter receives and what selectedPrinter is compared with.
                picker->addItem(device.name() + QStringLiteral(" · ") + device.driver(),
                                device.name());
            }
            picker->setCurrentIndex(current);
            picker->setEnabled(!in_.busy);
            if (in_.onSelectPrinter) {
                // Copied out of the inputs, which are gone by the time the user opens the list.
                const std::function<void(const QString&)> onSelect = in_.onSelectPrinter;
                // Unlike currentIndexChanged, activated fires only on a choice by the user, so
                // setting the current index from code never reports a printer selection.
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
        // Local copies for the lambdas below, which run long after the inputs are gone. Both
        // values are in the shape, so a different opener or selected printer leads to a new panel,
        // not to stale buttons.
        const QString opener = in_.printerPagesOpener;
        const QString selected = hardware ? hardware->selectedPrinter() : QString();
        auto* buttons = new QWidget;
        auto* row = new AdminWrapLayout(10, 10, buttons);
        row->addWidget(actionButton(QStringLiteral("hwPrinterSettings"), QStringLiteral("\u2699"),
                                    texts_.hwWindowsPrinterSettingsAction(),
                                    [opener] { openPrinterPage(opener, printersPageAddress()); }));
        // Left empty when no printer is selected, which makes actionButton disable the preferences
        // button. The settings button needs no printer and always has a callback.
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

    // The driver status and the camera name together choose the vendor, and the vendor chooses the
    // list of hints. Without a snapshot the name is passed as absent rather than as an empty
    // string. Both sources are in the shape, so the list never has to be updated in place.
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
    AdminHardwareControlPanel::Live& live_;
};

// Ignores a null label, so callers need not check whether a part built it. Skipping an equal text
// spares the label a needless layout pass when inputs are shown again unchanged.
void setTextIfNew(QLabel* label, const QString& text) {
    if (label && label->text() != text) {
        label->setText(text);
    }
}

} // namespace

// Records the shape and tone of the very inputs the sections are built from; showInPlace measures
// later inputs against them. The part decides which sections exist and, through them, which Live
// entries are filled.
AdminHardwareControlPanel::AdminHardwareControlPanel(const l10n::AppLocalizations& texts,
                                                     tutorial::TutorialController* tour,
                                                     AdminHardwareControlInputs inputs,
                                                     QWidget* parent)
    : QWidget(parent), texts_(texts), live_(std::make_unique<Live>()),
      shape_(shapeOf(texts, inputs)), tone_(int(mediaTone(inputs.printerStatus))) {
    setObjectName(QStringLiteral("hwControlPanel"));
    // Refers to the by-value inputs, which end with this constructor, and to the panel's own Live,
    // which stays.
    const ControlSections sections(texts, tour, inputs, *live_);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);
    switch (inputs.part) {
    case HardwarePanelPart::all:
        // A braced list is evaluated from left to right, so the sections are created in the order
        // they are shown. Adding them to the column makes the panel their parent and owner.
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
    // No status or service section is built here, so Live stays empty, and showInPlace has nothing
    // to rewrite for this part.
    case HardwarePanelPart::camera:
        for (QWidget* section : {sections.cameraSetup(), sections.driver(), sections.checklist()}) {
            column->addWidget(section);
        }
        break;
    }
}

// Defined here because the unique_ptr can only delete Live where the struct is complete.
AdminHardwareControlPanel::~AdminHardwareControlPanel() = default;

// Returns false before touching anything when the new inputs need other controls, which tells the
// caller that this panel cannot show them. Otherwise it rewrites the changed texts and tones and
// returns true. Existing buttons and switches are left alone, along with the callbacks they were
// built with.
bool AdminHardwareControlPanel::showInPlace(const AdminHardwareControlInputs& inputs) {
    if (shapeOf(texts_, inputs) != shape_) {
        return false;
    }
    for (const auto& [name, text] : statusLines(texts_, inputs)) {
        // Uses find rather than operator[], which would insert null entries for the parts that
        // have no status lines.
        const auto found = live_->lines.find(name);
        setTextIfNew(found == live_->lines.end() ? nullptr : found->second, text);
    }
    if (live_->mediaCard) {
        const MediaTexts shown = mediaTexts(texts_, inputs.printerStatus);
        setTextIfNew(live_->mediaMain, shown.main);
        // Whether a detail exists is part of the shape, so having passed the check above, a detail
        // here means that its label was built.
        if (shown.detail) {
            setTextIfNew(live_->mediaDetail, *shown.detail);
        }
        const MediaTone tone = mediaTone(inputs.printerStatus);
        // Repaints only when the tone really differs, since setting a style sheet makes Qt style
        // the card and its children anew. The new tone is stored so that the next comparison is
        // made against what is on screen.
        if (int(tone) != tone_) {
            tone_ = int(tone);
            paintMediaTone(live_->mediaCard, live_->mediaIcon, live_->mediaMain, tone);
        }
    }
    // Presence of a job is in the shape as well, so only its text can differ here. In a part
    // without the status section the label is null and setTextIfNew does nothing.
    if (inputs.lastPrintJob) {
        setTextIfNew(live_->printJob, devices::hardwareMessage(texts_, *inputs.lastPrintJob));
    }
    setTextIfNew(live_->statusText, inputs.statusText);
    // The tone is compared apart from the text, because the same words may turn from a normal
    // message into an error or back. The label is null in the camera part.
    if (live_->statusText &&
        live_->statusText->property("error").toBool() != inputs.statusIsError) {
        paintStatusTone(live_->statusText, inputs.statusIsError);
    }
    return true;
}

} // namespace mivo::admin
