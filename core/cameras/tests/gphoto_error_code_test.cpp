/*
 * Translates gPhoto error text into a status code with an optional detail, and recognises the
 * texts of a camera held by another program. One text can match several patterns, so the table
 * also fixes which pattern wins, and reordering the checks can change a result. Both functions
 * work on the text alone.
 */
#include "core/cameras/gphoto_error_code.h"

#include <gtest/gtest.h>

namespace nativecore::cameras {
namespace {

struct CodeCase {
    const char* name;
    std::string text;
    // The second member is the detail. It repeats the whole text for `camera.no_download` and
    // `camera.unexpected_error`, holds the remaining lines for `camera.capture_refused`, and is
    // empty for the other codes in the table.
    CodedError expected;
};

void PrintTo(const CodeCase& c, std::ostream* os) {
    *os << c.name;
}

class ErrorCode : public ::testing::TestWithParam<CodeCase> {};

TEST_P(ErrorCode, MapsTheTextToItsCode) {
    EXPECT_EQ(gphoto_error_code(GetParam().text), GetParam().expected);
}

// The later lines contain "PTP" and "timed out", which match other codes on their own. The refusal
// in the first line must win, and only that line is dropped from the detail.
const std::string fallback = "Camera refused both autofocus and forced shutter capture.\n"
                             "Autofocus capture: PTP Timeout\nForced capture: timed out";

// The no-download sentence is case-sensitive, so its lower-case form falls through to
// `camera.unexpected_error`, whereas the refusal and PTP texts match in other cases too. "Device
// busy, then timed out" gives `camera.busy` because busy is preferred. The write failure mentions
// the gPhoto shell but neither a time-out nor a closed output, so it is not
// `camera.not_responding`.
INSTANTIATE_TEST_SUITE_P(
    Texts, ErrorCode,
    ::testing::Values(
        CodeCase{"noDownload",
                 "gPhoto completed but did not download a photo file.",
                 {"camera.no_download", "gPhoto completed but did not download a photo file."}},
        CodeCase{
            "noDownloadLowerCase",
            "gphoto completed but did not download a photo file.",
            {"camera.unexpected_error", "gphoto completed but did not download a photo file."}},
        CodeCase{"captureRefusedKeepsLinesAfterTheFirst",
                 fallback,
                 {"camera.capture_refused",
                  "Autofocus capture: PTP Timeout\nForced capture: timed out"}},
        CodeCase{"captureRefusedOneLine",
                 "REFUSED BOTH AUTOFOCUS AND FORCED SHUTTER CAPTURE",
                 {"camera.capture_refused", ""}},
        CodeCase{"inUse",
                 "*** Error (-53: 'Could not claim the USB device') ***",
                 {"camera.in_use", ""}},
        CodeCase{"notConnected", "No camera found.", {"camera.not_connected", ""}},
        CodeCase{"busyBeatsTimeout", "Device busy, then timed out", {"camera.busy", ""}},
        CodeCase{"shellTimeout", "gPhoto shell command timed out.", {"camera.not_responding", ""}},
        CodeCase{"shellClosed", "gPhoto shell output closed.", {"camera.not_responding", ""}},
        CodeCase{"ptpAnyCase", "Unknown PtP thing", {"camera.setting_rejected", ""}},
        CodeCase{"writeFailure",
                 "Could not write to gPhoto shell: Broken pipe",
                 {"camera.unexpected_error", "Could not write to gPhoto shell: Broken pipe"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The number -53 is enough without the sentence, and so is a phrase without the number, whatever
// its case. A shell time-out must give false, so that a slow camera is not taken for one in use.
TEST(ClaimError, RecognisesTheTextsOfAHeldCamera) {
    EXPECT_TRUE(is_claim_error("*** Error (-53: 'Could not claim the USB device') ***"));
    EXPECT_TRUE(is_claim_error("error -53"));
    EXPECT_TRUE(is_claim_error("libusb: Claim Interface failed"));
    EXPECT_TRUE(is_claim_error("Camera is already in use"));
    EXPECT_TRUE(is_claim_error("device EXCLUSIVELY OPENED by another program"));
    EXPECT_FALSE(is_claim_error("gPhoto shell command timed out."));
}

} // namespace
} // namespace nativecore::cameras
