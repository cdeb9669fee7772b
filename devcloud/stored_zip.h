#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Reads the entries of a zip archive whose entries are stored without compression, as the
// booth's session packages are. Compressed entries are left out.
namespace devcloud {

struct ZipEntry {
    std::string name;
    std::string content;
};

// Absent when the bytes are not a zip archive whose directory can be read.
std::optional<std::vector<ZipEntry>> readStoredZip(std::string_view bytes);

} // namespace devcloud
