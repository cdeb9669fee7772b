#pragma once

#include "core/cameras/gphoto_context.h"
#include "core/cameras/gphoto_shell.h"
#include "core/cameras/outcome.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The second try of a still whose autofocus shot the camera refused: a shot that does not wait
// for autofocus, and the shutter release that a Canon body needs so that it is never left with
// a pressed button.
namespace nativecore::cameras {

// The configuration paths that switch a body's autofocus, tried in order, and the values that
// switch it off, tried in order on the first path that answers.
struct AutofocusSwitch {
    std::vector<std::string> paths;
    std::vector<std::string> offValues;
};

const AutofocusSwitch& sonyAutofocusSwitch();
const AutofocusSwitch& nikonAutofocusSwitch();

// The remote-release actions of a Canon body by their choice numbers.
struct ReleaseActions {
    std::uint32_t releaseFull = 0;
    std::uint32_t releaseHalf = 0;
    std::optional<std::uint32_t> release;
};

// "set-config /main/actions/eosremoterelease=<number>".
std::string remoteReleaseCommand(std::uint32_t choice);

// Sends Release Full, Release Half and, when offered, Release. A refused one is logged with the
// label (the moment of the release) and the next is still sent.
void gphoto_release_shutter(GphotoShell& shell, const GphotoContext& context,
                            const ReleaseActions& actions, std::string_view label);

// Canon and other bodies: a manual-focus or immediate press through the remote release, then up
// to eight waits for the file. Succeeds once a JPEG lies in the shell's folder. Once the first
// release has been sent, the closing release follows on every path.
Outcome<Done> canonRemoteReleaseFallback(GphotoShell& shell, const GphotoContext& context);

// Sony and Nikon bodies: autofocus switched off through the switch, one capture, the value read
// before written back on every path. Succeeds when the capture command completed without a
// camera error.
Outcome<Done> gphoto_forced_capture(GphotoShell& shell, const GphotoContext& context,
                                    const AutofocusSwitch& autofocus, std::string_view vendorName);

} // namespace nativecore::cameras
