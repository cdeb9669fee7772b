#pragma once

#include "platform/known_folders.h"

#include <filesystem>
#include <map>
#include <memory>
#include <string>

// A test's own environment for the known folders: a private temporary folder with
// LOCALAPPDATA and HOME inside it, and variables set and unset per case. The process
// environment is not touched.
namespace nativecore::hardware::testing_support {

class TestFolders {
  public:
    TestFolders() : root_(platform::makePrivateTempFolder("mivo-hardware-test")) {
        set("LOCALAPPDATA", (root_ / "local").string());
        set("HOME", (root_ / "home").string());
    }
    ~TestFolders() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    TestFolders(const TestFolders&) = delete;
    TestFolders& operator=(const TestFolders&) = delete;

    const std::filesystem::path& root() const { return root_; }

    void set(const std::string& name, const std::string& value) { (*variables_)[name] = value; }
    void unset(const std::string& name) { variables_->erase(name); }

    // Sees later set and unset calls too.
    platform::KnownFolders folders() const {
        return platform::KnownFolders(
            [variables = variables_](const std::string& name) -> std::optional<std::string> {
                const auto found = variables->find(name);
                if (found == variables->end()) {
                    return std::nullopt;
                }
                return found->second;
            });
    }

  private:
    std::filesystem::path root_;
    std::shared_ptr<std::map<std::string, std::string>> variables_ =
        std::make_shared<std::map<std::string, std::string>>();
};

} // namespace nativecore::hardware::testing_support
