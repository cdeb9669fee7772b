/*
 * Turns native status codes and camera driver codes into localised text by table lookup. Each row
 * pairs a code with a pointer to a method of AppLocalizations, and the caller's table supplies the
 * language when that pointer is invoked, so nothing here holds translated text. Status codes go
 * through a hash index built from the rows on first use, and a code without a row falls back to
 * the message it arrived with. Driver codes use a second, six-row table that is scanned by text in
 * one direction and indexed by enum value in the other, which ties its row order to the enum.
 */
#include "app/devices/hardware_messages.h"

#include <QHash>

namespace mivo::devices {

namespace {

using l10n::AppLocalizations;
using Plain = QString (AppLocalizations::*)() const;
using WithDetail = QString (AppLocalizations::*)(const QString&) const;

// One row of the status table. Exactly one of the two method pointers is set, and hardwareMessage
// relies on that: it tests withDetail and otherwise calls plain without a null check. Build rows
// through the two helpers below, which keep this rule.
struct StatusText {
    const char16_t* code;
    Plain plain;
    WithDetail withDetail;
};

// Both helpers return the same type, which lets std::array deduce its element type and length from
// the mixed rows of the table.
constexpr StatusText plain(const char16_t* code, Plain key) {
    return {code, key, nullptr};
}
// For texts with a placeholder. A row made with plain() drops whatever detail the status carries.
constexpr StatusText detail(const char16_t* code, WithDetail key) {
    return {code, nullptr, key};
}

// clang-format off
const std::array kStatusTexts = {
    plain(u"core.ready", &AppLocalizations::hwCoreReady),
    detail(u"camera.detected", &AppLocalizations::hwCameraDetectedRuntime),
    plain(u"camera.wrong_driver", &AppLocalizations::hwCameraGuidanceWrongDriver),
    plain(u"camera.mtp_mode", &AppLocalizations::hwCameraGuidanceMtpMode),
    plain(u"camera.needs_driver_switch", &AppLocalizations::hwCameraGuidanceNeedsDriverSwitch),
    plain(u"camera.not_detected", &AppLocalizations::hwCameraGuidanceNoGphotoCamera),
    plain(u"camera.session_opened", &AppLocalizations::hwCameraSessionOpened),
    plain(u"camera.preview_started", &AppLocalizations::hwCameraPreviewStarted),
    plain(u"camera.photo_saved", &AppLocalizations::hwPhotoDownloaded),
    detail(u"camera.save_failed", &AppLocalizations::hwCouldNotSavePhoto),
    plain(u"camera.not_connected", &AppLocalizations::hwCameraGuidanceNoConnection),
    plain(u"camera.in_use", &AppLocalizations::hwCameraGuidanceInUse),
    plain(u"camera.busy", &AppLocalizations::hwCameraGuidanceBusy),
    plain(u"camera.not_responding", &AppLocalizations::hwCameraGuidanceUnresponsive),
    plain(u"camera.setting_rejected", &AppLocalizations::hwCameraGuidanceRejectedSetting),
    plain(u"camera.capture_refused", &AppLocalizations::hwCameraCaptureRefused),
    plain(u"camera.no_download", &AppLocalizations::hwCameraNoDownload),
    detail(u"camera.unexpected_error", &AppLocalizations::hwUnexpectedCameraError),
    plain(u"camera.connect_before_preview", &AppLocalizations::hwConnectCameraBeforePreview),
    plain(u"camera.connect_before_capture", &AppLocalizations::hwConnectCameraBeforeCapture),
    plain(u"camera.usb_reset_complete", &AppLocalizations::hwCameraUsbResetComplete),
    plain(u"camera.usb_reset_complete_ready", &AppLocalizations::hwCameraUsbResetCompleteReady),
    detail(u"camera.usb_reset_failed", &AppLocalizations::hwCameraUsbResetFailed),
    plain(u"camera.driver_switched_mivobox", &AppLocalizations::hwSwitchedToMivoboxDriver),
    plain(u"camera.driver_switched_manufacturer", &AppLocalizations::hwSwitchedToManufacturerDriver),
    detail(u"camera.driver_switched_other", &AppLocalizations::hwSwitchedToOtherDriver),
    detail(u"camera.driver_switch_failed", &AppLocalizations::hwCameraDriverSwitchFailed),
    plain(u"camera.driver_switch_unsupported", &AppLocalizations::hwSonyDriverSwitchUnsupported),
    plain(u"camera.fake_ready", &AppLocalizations::hwFakeCameraReady),
    plain(u"camera.fake_connected", &AppLocalizations::hwFakeCameraConnected),
    plain(u"camera.fake_preview_started", &AppLocalizations::hwFakePreviewStarted),
    plain(u"camera.fake_captured", &AppLocalizations::hwFakeCameraCaptured),
    plain(u"camera.sony_not_detected", &AppLocalizations::hwSonyCameraNotDetected),
    plain(u"camera.sony_wrong_driver", &AppLocalizations::hwSonyCameraWrongDriver),
    plain(u"camera.sony_ready", &AppLocalizations::hwSonyCameraReady),
    plain(u"camera.sony_session_opened", &AppLocalizations::hwSonySessionOpened),
    plain(u"camera.sony_preview_started", &AppLocalizations::hwSonyPreviewStarted),
    plain(u"camera.sony_captured", &AppLocalizations::hwSonyCaptured),
    plain(u"camera.sony_captured_non_af", &AppLocalizations::hwSonyCapturedNonAf),
    plain(u"camera.sony_not_connected", &AppLocalizations::hwCameraGuidanceSonyNoConnection),
    plain(u"camera.sony_not_responding", &AppLocalizations::hwCameraGuidanceSonyUnresponsive),
    detail(u"camera.sony_error", &AppLocalizations::hwSonyCameraError),
    plain(u"printer.none_selected", &AppLocalizations::hwNoPrinterSelected),
    detail(u"printer.not_installed", &AppLocalizations::hwPrinterNotInstalled),
    plain(u"printer.usb_disconnected", &AppLocalizations::hwPrinterUsbDisconnected),
    plain(u"printer.take_photo_first", &AppLocalizations::hwTakePhotoBeforePrinting),
    plain(u"printer.submitted", &AppLocalizations::hwPrintSubmitted),
    plain(u"printer.command_failed", &AppLocalizations::hwPrintCommandFailed),
    detail(u"printer.command_start_failed", &AppLocalizations::hwCouldNotStartPrintCommand),
    plain(u"printer.fake_submitted", &AppLocalizations::hwFakePrintSubmitted),
    plain(u"printer.fake_ready", &AppLocalizations::hwFakePrinterReady),
    plain(u"printer.ready", &AppLocalizations::hwPrinterReady),
    plain(u"printer.paper_out", &AppLocalizations::hwPrinterPaperOut),
    plain(u"printer.ribbon_out", &AppLocalizations::hwPrinterRibbonOut),
    plain(u"printer.offline", &AppLocalizations::hwPrinterOffline),
    plain(u"printer.cooling", &AppLocalizations::hwPrinterCooling),
    detail(u"printer.windows_error", &AppLocalizations::hwPrinterWindowsError),
    detail(u"printer.status_unavailable", &AppLocalizations::hwPrinterStatusUnavailable),
    plain(u"printer.not_found", &AppLocalizations::hwPrinterNotFound),
    plain(u"printer.no_response", &AppLocalizations::hwPrinterNoResponse),
    plain(u"printer.cover_open", &AppLocalizations::hwPrinterCoverOpen),
    plain(u"printer.paper_jam", &AppLocalizations::hwPrinterPaperJam),
    plain(u"printer.ribbon_problem", &AppLocalizations::hwPrinterRibbonProblem),
    plain(u"printer.paper_problem", &AppLocalizations::hwPrinterPaperProblem),
    plain(u"printer.waste_bin", &AppLocalizations::hwPrinterWasteBin),
    plain(u"printer.setting_error", &AppLocalizations::hwPrinterSettingError),
    detail(u"printer.hardware_error", &AppLocalizations::hwPrinterHardwareError),
};
// clang-format on

const QHash<QString, const StatusText*>& statusIndex() {
    // Built once, on the first call; C++ makes the initialisation of a local static thread-safe,
    // and the index is not modified afterwards.
    static const QHash<QString, const StatusText*> index = [] {
        QHash<QString, const StatusText*> built;
        // The loop must bind by reference: the index keeps the addresses of the rows, which stay
        // valid because the table has static storage. A copy per iteration would leave dangling
        // pointers.
        for (const auto& entry : kStatusTexts) {
            // insert() replaces the value of an existing key, so if two rows shared a code the
            // later one would win, while hardwareStatusCodeCount would still count both.
            built.insert(QString::fromUtf16(entry.code), &entry);
        }
        return built;
    }();
    return index;
}

// One row per enum member. The code is the external text and the name is the enumerator's spelling
// used by toString; they differ just for sonyWrongDriver, whose code is "sony-wrong-driver".
struct DriverEntry {
    CameraDriverCode::Member member;
    const char16_t* code;
    const char16_t* name;
    Plain displayKey;
};

// Rows must stand in the order of the Member enum, because driverEntry uses the enum value as the
// index. A new member needs a row here at the same position, an entry in values() and both array
// sizes raised.
constexpr std::array<DriverEntry, 6> kDrivers = {{
    {CameraDriverCode::mivobox, u"mivobox", u"mivobox", &AppLocalizations::cameraDriverMivobox},
    {CameraDriverCode::dslrbooth, u"dslrbooth", u"dslrbooth",
     &AppLocalizations::cameraDriverOtherSoftware},
    {CameraDriverCode::sony, u"sony", u"sony", &AppLocalizations::cameraDriverSony},
    {CameraDriverCode::sonyWrongDriver, u"sony-wrong-driver", u"sonyWrongDriver",
     &AppLocalizations::cameraDriverSonyWrongDriver},
    {CameraDriverCode::absent, u"absent", u"absent", &AppLocalizations::cameraDriverAbsent},
    {CameraDriverCode::unknown, u"unknown", u"unknown", &AppLocalizations::cameraDriverUnknown},
}};

// Indexes without a bounds check, so the member must be a declared enumerator: sonyWrongDriver has
// the value 3 and selects the fourth row.
const DriverEntry& driverEntry(CameraDriverCode::Member member) {
    return kDrivers[static_cast<std::size_t>(member)];
}

} // namespace

// The code alone picks the text. For "printer.not_installed" with the detail "DNP DS620", the
// English table gives: The selected printer “DNP DS620” is not installed.
QString hardwareMessage(const AppLocalizations& localizations, const HardwareMessage& message) {
    // value() yields the null default for a code that is not in the index, so a lookup adds no
    // entry. "printer.ready " with its trailing space is such a miss.
    const StatusText* entry = statusIndex().value(message.code(), nullptr);
    if (entry == nullptr) {
        return message.message();
    }
    // The detail is passed on even when it is empty, and the text then shows an empty placeholder,
    // as in "hardware error ()".
    if (entry->withDetail != nullptr) {
        return (localizations.*(entry->withDetail))(message.detail());
    }
    return (localizations.*(entry->plain))();
}

std::size_t hardwareStatusCodeCount() {
    return kStatusTexts.size();
}

// Compares code units exactly, so "SONY" and "sonyWrongDriver" both end as unknown. The caller
// can't tell such a miss from the literal code "unknown".
CameraDriverCode CameraDriverCode::fromCode(QStringView code) {
    for (const auto& entry : kDrivers) {
        if (code == QStringView(entry.code)) {
            return entry.member;
        }
    }
    return unknown;
}

// Repeats the enum by hand in declaration order. CameraDriverCode has no default constructor, so a
// list shorter than the array size does not compile.
const std::array<CameraDriverCode, 6>& CameraDriverCode::values() {
    static const std::array<CameraDriverCode, 6> members = {mivobox,         dslrbooth, sony,
                                                            sonyWrongDriver, absent,    unknown};
    return members;
}

QString CameraDriverCode::code() const {
    return QString::fromUtf16(driverEntry(member_).code);
}

// Uses the member name, not the code: "sony-wrong-driver" gives
// "CameraDriverCode.sonyWrongDriver".
QString CameraDriverCode::toString() const {
    return QStringLiteral("CameraDriverCode.") + QString::fromUtf16(driverEntry(member_).name);
}

// Goes from text to member to table row, so an unmatched or empty code gets the display name of
// unknown, and the raw text is not shown.
QString cameraDriverName(const AppLocalizations& localizations, QStringView code) {
    return (localizations.*(driverEntry(CameraDriverCode::fromCode(code).member()).displayKey))();
}

} // namespace mivo::devices
