#pragma once

#include <stdexcept>
#include <string>

namespace nativecore::hardware {

// Why a photo operation failed. The operations hand the message to the application as it is.
enum class PhotoErrorKind {
    unknownFormat,     // the first bytes name no image format we know
    unsupportedFormat, // a known image format that the booth does not read (GIF, BMP, ...)
    limitExceeded,     // the decoded pixels would need more memory than we allow
    decodeFailed,      // the codec rejected the header or the pixel data
    encodeFailed,      // the JPEG encoder failed
    invalidInput,      // an argument of the wrong shape (a colour matrix of the wrong length)
    fileFailed,        // the operating system could not create, read or write a file or folder
};

class PhotoError : public std::runtime_error {
  public:
    PhotoError(PhotoErrorKind kind, const std::string& message)
        : std::runtime_error(message), kind_(kind) {}

    PhotoErrorKind kind() const noexcept { return kind_; }

  private:
    PhotoErrorKind kind_;
};

} // namespace nativecore::hardware
