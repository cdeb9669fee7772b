#pragma once

#include "app/design/screen_design_config.h"

#include <filesystem>
#include <string>

// Helpers of the screen design tests.
namespace mivo::design::testing {

// Every field of the typed records as JSON, in field order, so that two reads
// can be compared whole and a failure shows the field that differs.
Json typedView(const ScreenDesignConfig& config);
Json typedView(const ScreenBox& box);
Json typedView(const ScreenButtonDesign& button);

// The folder of the golden default designs.
std::filesystem::path goldenFolder();
// Whether the golden files are to be written anew (MIVO_WRITE_GOLDEN_FILES=1).
bool writingGoldenFiles();
std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::string& bytes);

} // namespace mivo::design::testing
