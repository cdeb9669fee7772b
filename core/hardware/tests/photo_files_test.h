#pragma once

#include "core/hardware/photo_error.h"
#include "core/hardware/tests/photo_fixtures.h"
#include "platform/known_folders.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace nativecore::hardware::testing {

// The error a photo call throws; a call that throws none is a test failure.
inline PhotoError photoErrorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const PhotoError& error) {
        return error;
    }
    ADD_FAILURE() << "no error";
    return PhotoError(PhotoErrorKind::invalidInput, "");
}

// Photo files in a private folder of their own, removed after the test.
class PhotoFilesTest : public ::testing::Test {
  protected:
    std::filesystem::path folder_ = platform::makePrivateTempFolder("photo-files");
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::filesystem::path write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        writeBytes(folder_ / name, bytes);
        return folder_ / name;
    }

    static PhotoError errorOf(const std::function<void()>& call) { return photoErrorOf(call); }
};

} // namespace nativecore::hardware::testing
