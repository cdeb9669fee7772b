/*
 * Takes a photo without waiting for autofocus, in one of two ways. The Canon way presses the
 * shutter through numbered remote-release choices and then polls for the file, while the other
 * turns autofocus off, captures once and puts the old value back. Both hold on to the capture's
 * outcome until the camera has been restored, because an early return would leave a button pressed
 * or autofocus off. Failures while restoring are logged and do not change that outcome.
 */
#include "core/cameras/forced_shutter.h"

#include "core/cameras/capture_download.h"
#include "core/cameras/shell_dialogue.h"

#include <thread>

namespace nativecore::cameras {
namespace {

constexpr std::string_view remoteReleasePath = "/main/actions/eosremoterelease";
constexpr int downloadWaitAttempts = 8;

enum class PressMode { manualFocusPair, immediate };

} // namespace

const AutofocusSwitch& sonyAutofocusSwitch() {
    static const AutofocusSwitch value{{"/main/capturesettings/focusmode"}, {"Manual"}};
    return value;
}

const AutofocusSwitch& nikonAutofocusSwitch() {
    static const AutofocusSwitch value{{"/main/settings/autofocus"}, {"Off"}};
    return value;
}

std::string remoteReleaseCommand(std::uint32_t choice) {
    return "set-config " + std::string(remoteReleasePath) + "=" + std::to_string(choice);
}

void gphoto_release_shutter(GphotoShell& shell, const GphotoContext& context,
                            const ReleaseActions& actions, std::string_view label) {
    std::vector<std::uint32_t> order{actions.releaseFull, actions.releaseHalf};
    if (actions.release) {
        order.push_back(*actions.release);
    }
    for (const std::uint32_t choice : order) {
        if (auto sent = shell.command(remoteReleaseCommand(choice), context.timings.configCommand);
            !sent) {
            context.log("gphoto forced capture could not release shutter state (" +
                        std::string(label) + ", action=" + std::to_string(choice) +
                        "): " + sent.error());
        }
    }
}

Outcome<Done> canonRemoteReleaseFallback(GphotoShell& shell, const GphotoContext& context) {
    // The search below accepts any JPEG in the folder, so one left from an earlier shot would
    // count as this one.
    clear_capture_files(shell.workingFolder());
    auto listing = shell.command("get-config " + std::string(remoteReleasePath),
                                 context.timings.configCommand);
    if (!listing) {
        return fail(listing.error());
    }
    const auto halfMf = gphoto_choice_index(*listing, "Press Half MF");
    const auto fullMf = gphoto_choice_index(*listing, "Press Full MF");
    const auto immediate = gphoto_choice_index(*listing, "Immediate");
    // The manual-focus pair is preferred and needs both halves. If the listing gives 6 for "Press
    // Half MF", nothing for "Press Full MF" and 5 for "Immediate", the mode stays immediate and 5
    // is sent.
    PressMode mode = PressMode::immediate;
    if (halfMf && fullMf) {
        mode = PressMode::manualFocusPair;
    } else if (!immediate) {
        return fail("Canon does not expose a shutter release action that bypasses autofocus.");
    }
    ReleaseActions actions;
    // Both release numbers must be known before anything is pressed, since a press without them
    // could not be undone. Returning early is still fine here, as no action has been sent.
    if (const auto full = gphoto_choice_index(*listing, "Release Full")) {
        actions.releaseFull = *full;
    } else {
        return fail("Canon does not expose the Release Full action.");
    }
    if (const auto half = gphoto_choice_index(*listing, "Release Half")) {
        actions.releaseHalf = *half;
    } else {
        return fail("Canon does not expose the Release Half action.");
    }
    actions.release = gphoto_choice_index(*listing, "Release");

    // Lets go of whatever an earlier attempt may have left pressed. A refusal is only logged, and
    // the capture goes on.
    gphoto_release_shutter(shell, context, actions, "pre-capture");
    const auto press = [&](std::uint32_t choice) {
        return shell.command(remoteReleaseCommand(choice), context.timings.configCommand);
    };
    // From here on errors are stored, not returned, so that the closing release is reached.
    Outcome<Done> result = Done{};
    if (mode == PressMode::manualFocusPair) {
        if (auto half = press(*halfMf); !half) {
            result = fail(half.error());
        } else {
            // The full press follows the half press only after this pause, and is not sent at all
            // if the half press failed.
            std::this_thread::sleep_for(context.timings.halfPressPause);
            if (auto full = press(*fullMf); !full) {
                result = fail(full.error());
            }
        }
    } else if (auto pressed = press(*immediate); !pressed) {
        // The immediate press is followed by Release Full straight away; the manual-focus pair
        // stays pressed until the closing release.
        result = fail(pressed.error());
    } else if (auto released = press(actions.releaseFull); !released) {
        result = fail(released.error());
    }
    if (result) {
        // Assumes failure until a file shows up. If it arrives on the third wait, the result turns
        // to success and the other five waits are skipped; a wait that fails ends the loop with
        // its own error.
        result = fail("gPhoto completed but did not download a photo file.");
        for (int attempt = 0; attempt < downloadWaitAttempts; ++attempt) {
            auto waited = sendCaptureCommand(shell, "wait-event-and-download 1s",
                                             context.timings.waitEventCommand);
            if (!waited) {
                result = fail(waited.error());
                break;
            }
            // A wait can complete without bringing a photo, so the folder decides and not the
            // command's success.
            if (find_downloaded_jpeg(shell.workingFolder())) {
                result = Done{};
                break;
            }
        }
    }
    // Comes after the waits, whether the press, the download or neither failed.
    gphoto_release_shutter(shell, context, actions, "post-capture");
    return result;
}

Outcome<Done> gphoto_forced_capture(GphotoShell& shell, const GphotoContext& context,
                                    const AutofocusSwitch& autofocus, std::string_view vendorName) {
    const std::string vendor(vendorName);
    clear_capture_files(shell.workingFolder());
    std::optional<std::string> path;
    std::optional<std::string> before;
    for (const std::string& candidate : autofocus.paths) {
        if (auto listing =
                shell.command("get-config " + candidate, context.timings.configCommand)) {
            // The first path that answers is used even if no current value can be read from its
            // listing; there is then nothing to write back.
            path = candidate;
            before = configCurrentValue(*listing);
            break;
        }
    }
    if (!path) {
        context.log("gphoto forced capture found no autofocus switch on " + vendor +
                    "; retrying the capture as-is");
    } else {
        bool switched = false;
        for (const std::string& value : autofocus.offValues) {
            if (shell.command("set-config " + *path + "=" + value, context.timings.configCommand)) {
                context.log("gphoto forced capture disabled autofocus on " + vendor + ": " + *path +
                            "=" + value);
                switched = true;
                break;
            }
        }
        // No accepted value does not stop the shot: it is tried with the camera as it is.
        if (!switched) {
            context.log("gphoto forced capture could not disable autofocus on " + vendor + ": " +
                        *path + " rejected every value");
        }
    }
    auto captured =
        sendCaptureCommand(shell, "capture-image-and-download", context.timings.captureCommand);
    // Runs before the capture's result is looked at, so a failed shot restores the setting too. If
    // focusmode read "AF-S", it goes to "Manual" for the shot and back to "AF-S" here.
    if (path && before) {
        if (auto restored =
                shell.command("set-config " + *path + "=" + *before, context.timings.configCommand);
            !restored) {
            context.log("gphoto forced capture could not restore " + vendor + " " + *path +
                        " to '" + *before + "': " + restored.error());
        }
    }
    // Only the command's own result counts here; unlike the Canon path, the folder is not searched
    // for a JPEG.
    if (!captured) {
        return fail(captured.error());
    }
    return Done{};
}

} // namespace nativecore::cameras
