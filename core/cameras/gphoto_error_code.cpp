/*
 * Sorts gPhoto failure texts into status codes by searching them for known phrases. Two special
 * texts are tested first, then the ordered rule table, and whatever is left becomes
 * "camera.unexpected_error". is_claim_error is a separate test with its own, wider pattern list.
 */
#include "core/cameras/gphoto_error_code.h"

#include "core/hardware/unicode_text.h"

#include <algorithm>
#include <array>
#include <vector>

namespace nativecore::cameras {
namespace {

bool containsAny(const std::string& text, const std::vector<std::string_view>& patterns) {
    return std::any_of(patterns.begin(), patterns.end(), [&](std::string_view pattern) {
        return text.find(pattern) != std::string::npos;
    });
}

// Patterns must be written in lower case, because they are searched for in the lowered text.
struct CodeRule {
    std::vector<std::string_view> patterns;
    const char* code;
};

// Tried in this order; the first row with a matching pattern decides, so a text that mentions
// both a busy device and a time-out counts as busy.
const std::array<CodeRule, 5>& codeRules() {
    static const std::array<CodeRule, 5> rules{{
        {{"could not claim", "camera is already in use", "exclusively opened"}, "camera.in_use"},
        {{"no camera found", "did not find a connected camera", "no gphoto-compatible camera",
          "cannot control it", "session is not available"},
         "camera.not_connected"},
        {{"i/o in progress", "device busy", "device is busy"}, "camera.busy"},
        {{"timed out", "timeout", "output closed", "not responding"}, "camera.not_responding"},
        {{"unspecified error", "ptp", "set-config", "could not set"}, "camera.setting_rejected"},
    }};
    return rules;
}

} // namespace

CodedError gphoto_error_code(std::string_view errorText) {
    const std::string text(errorText);
    // Compared before lowering, so the capitals must match exactly.
    if (text.find("gPhoto completed but did not download a photo file.") != std::string::npos) {
        return {"camera.no_download", text};
    }
    const std::string lower = hardware::toUnicodeLower(text);
    if (lower.find("refused both autofocus and forced shutter capture") != std::string::npos) {
        // The detail is everything after the first line: a refusal followed by "\nA\nB" gives
        // "A\nB", and a single line gives an empty detail.
        const auto lineEnd = text.find('\n');
        return {"camera.capture_refused",
                lineEnd == std::string::npos ? std::string() : text.substr(lineEnd + 1)};
    }
    for (const CodeRule& rule : codeRules()) {
        if (containsAny(lower, rule.patterns)) {
            return {rule.code, {}};
        }
    }
    // With no rule to explain the failure, the full text goes along as the detail.
    return {"camera.unexpected_error", text};
}

bool is_claim_error(std::string_view errorText) {
    // Wider than the "camera.in_use" rule: a text with just "-53" is a claim error here, yet
    // gphoto_error_code calls it unexpected.
    return containsAny(hardware::toUnicodeLower(errorText),
                       {"could not claim", "-53", "claim interface", "camera is already in use",
                        "exclusively opened"});
}

} // namespace nativecore::cameras
