#pragma once

#include <filesystem>
#include <string>

namespace platform {

// A private (0700) temporary folder that is removed with everything in it when this object ends.
class ScopedTempFolder {
  public:
    explicit ScopedTempFolder(const std::string& prefix = "mivobox");
    ~ScopedTempFolder();
    ScopedTempFolder(const ScopedTempFolder&) = delete;
    ScopedTempFolder& operator=(const ScopedTempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

} // namespace platform
