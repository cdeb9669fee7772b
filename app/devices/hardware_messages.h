#pragma once

#include "app/devices/hardware_message.h"
#include "app/l10n/app_localizations.h"

#include <QString>
#include <QStringView>
#include <array>

namespace mivo::devices {

// The text of a native status in the table's language: the message key of its code with the
// detail in the keys that take one; the native core's English message for a code without a key.
// Codes match exactly (case-sensitive, untrimmed).
QString hardwareMessage(const l10n::AppLocalizations& localizations,
                        const HardwareMessage& message);

// The number of codes with a text of their own.
std::size_t hardwareStatusCodeCount();

// The camera's USB driver as the native core reports it and the admin console requests it.
class CameraDriverCode {
  public:
    enum Member { mivobox, dslrbooth, sony, sonyWrongDriver, absent, unknown };

    constexpr CameraDriverCode(Member member) : member_(member) {} // NOLINT: a member is a code

    // The first member whose code equals code exactly; unknown when none does.
    static CameraDriverCode fromCode(QStringView code);
    // All members in declaration order.
    static const std::array<CameraDriverCode, 6>& values();

    constexpr Member member() const { return member_; }
    // The code text: "mivobox", "dslrbooth", "sony", "sony-wrong-driver", "absent", "unknown".
    QString code() const;
    // "CameraDriverCode." and the member name.
    QString toString() const;

    friend constexpr bool operator==(CameraDriverCode a, CameraDriverCode b) {
        return a.member_ == b.member_;
    }

  private:
    Member member_;
};

// The display name of a driver code, for the admin console.
QString cameraDriverName(const l10n::AppLocalizations& localizations, QStringView code);

} // namespace mivo::devices
