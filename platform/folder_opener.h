#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace platform {

// Shows a folder to the operator in the desktop's file manager (Windows Explorer on the booth's
// original platform, the desktop's handler through xdg-open here).
class FolderOpener {
  public:
    virtual ~FolderOpener() = default;
    // Runs the opener with the folder as its only argument and waits for it to end; the exit code
    // is not looked at. Throws std::system_error when the opener cannot be started.
    virtual void openFolder(const std::filesystem::path& folder) const = 0;
};

// The opener program run as a child process with an argument vector (no shell, so no character
// of a folder name is ever interpreted).
class DesktopFolderOpener final : public FolderOpener {
  public:
    // program: a path or a bare name looked up in the PATH of environment. environment: the
    // child's whole environment (NAME=VALUE); by default this process's own, which the desktop's
    // handler needs (DISPLAY, XDG_* and the like).
    explicit DesktopFolderOpener(std::string program = "xdg-open");
    DesktopFolderOpener(std::string program, std::vector<std::string> environment);

    void openFolder(const std::filesystem::path& folder) const override;

  private:
    std::string program_;
    std::vector<std::string> environment_;
};

} // namespace platform
