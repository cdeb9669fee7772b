#pragma once

#include "core/hardware/fixture_spooler.h"
#include "core/hardware/installed_printers.h"
#include "core/hardware/test_folders.h"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

// What the printing tests share: a test's own folders (PROGRAMDATA, TMPDIR and the settings
// inside its private folder), a spooler fixture, and fake_print_helper installed where the core
// looks for a helper program.
namespace nativecore::hardware::testing_support {

// fake_print_helper linked at a path, with its scenario and its record of runs beside it.
class FakePrintHelper {
  public:
    explicit FakePrintHelper(std::filesystem::path at);

    const std::filesystem::path& path() const { return path_; }
    // Every run answers so; see testing/fake_print_helper/README.md.
    void answer(const nlohmann::json& scenario) const;
    // The arguments of every run so far, in order.
    std::vector<std::vector<std::string>> runs() const;
    // The value after flag in one run's arguments; empty when the flag is not there.
    static std::string argument(const std::vector<std::string>& run, const std::string& flag);

  private:
    std::filesystem::path path_;
};

class PrintTestFolders : public TestFolders {
  public:
    PrintTestFolders();

    std::filesystem::path programData() const { return root() / "programdata"; }
    std::filesystem::path temp() const { return root() / "tmp"; }
    std::filesystem::path printLog() const { return programData() / "Mivobox" / "print.log"; }
    // The print log's messages, without their "[<ms>] " stamps (each checked to be there).
    std::vector<std::string> printLogMessages() const;
    // The files in the temporary folder.
    std::vector<std::filesystem::path> tempFiles() const;
    // Writes a file in the test's folder and returns its path.
    std::filesystem::path write(const std::string& name,
                                const std::vector<std::uint8_t>& bytes) const;
};

// A printer queue as the fixture spooler reports it.
platform::SpooledPrinter spooledPrinter(const std::string& name, const std::string& driver,
                                        const std::string& port = "file:///dev/null");

} // namespace nativecore::hardware::testing_support
