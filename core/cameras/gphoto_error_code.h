#pragma once

#include <string>
#include <string_view>

// What a gPhoto failure text means for the operator: one status code of the "camera." vocabulary
// and a detail, the form in which the camera operations report their failures.
namespace nativecore::cameras {

struct CodedError {
    std::string code;
    std::string detail;

    friend bool operator==(const CodedError&, const CodedError&) = default;
};

CodedError gphoto_error_code(std::string_view errorText);

// True when the text says that another program holds the camera.
bool is_claim_error(std::string_view errorText);

} // namespace nativecore::cameras
