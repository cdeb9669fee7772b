#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// Whole-file reads and writes for tests; "" for a file that cannot be read.
namespace mivo::testing {

inline std::string readFileText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Creates the file's folder when needed.
inline void writeFileText(const std::filesystem::path& file, const std::string& text) {
    if (file.has_parent_path()) {
        std::filesystem::create_directories(file.parent_path());
    }
    std::ofstream(file, std::ios::binary) << text;
}

} // namespace mivo::testing
