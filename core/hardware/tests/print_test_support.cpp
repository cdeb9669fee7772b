/*
 * Gives the printing tests a scripted helper program and private folders. The two sides of the
 * fake helper meet through files named after its link: answer writes the scenario to ".json", and
 * runs reads one JSON array of arguments per line from ".runs". PrintTestFolders points the
 * environment at its own folders, so the log and the temporary files can be read back from there.
 */
#include "core/hardware/tests/print_test_support.h"

#include <fstream>
#include <gtest/gtest.h>
#include <regex>

namespace nativecore::hardware::testing_support {

FakePrintHelper::FakePrintHelper(std::filesystem::path at) : path_(std::move(at)) {
    // The link needs an existing folder, and create_symlink throws if the path is already taken.
    std::filesystem::create_directories(path_.parent_path());
    std::filesystem::create_symlink(MIVO_FAKE_PRINT_HELPER, path_);
}

void FakePrintHelper::answer(const nlohmann::json& scenario) const {
    // Replaces the earlier scenario; the unnamed stream closes at the end of the statement, so the
    // file is complete before the next run.
    std::ofstream(path_.string() + ".json", std::ios::trunc) << scenario.dump();
}

std::vector<std::vector<std::string>> FakePrintHelper::runs() const {
    std::vector<std::vector<std::string>> runs;
    // Without a record file the loop reads nothing and the result is empty, which is how tests see
    // that the helper never ran.
    std::ifstream in(path_.string() + ".runs");
    for (std::string line; std::getline(in, line);) {
        runs.push_back(nlohmann::json::parse(line).get<std::vector<std::string>>());
    }
    return runs;
}

std::string FakePrintHelper::argument(const std::vector<std::string>& run,
                                      const std::string& flag) {
    // Stops one short of the end, so a flag in last place has no value and an empty run is not
    // indexed.
    for (std::size_t i = 0; i + 1 < run.size(); ++i) {
        if (run[i] == flag) {
            return run[i + 1];
        }
    }
    return {};
}

PrintTestFolders::PrintTestFolders() {
    std::filesystem::create_directories(temp());
    set("PROGRAMDATA", programData().string());
    set("TMPDIR", temp().string());
}

std::vector<std::string> PrintTestFolders::printLogMessages() const {
    // An entry may hold line feeds of its own (a helper's output lines): a line that does not
    // begin with a stamp continues the entry before it.
    static const std::regex stamp(R"(^\[[0-9]+\] )");
    std::vector<std::string> messages;
    std::ifstream in(printLog());
    for (std::string line; std::getline(in, line);) {
        std::smatch match;
        if (std::regex_search(line, match, stamp)) {
            messages.push_back(line.substr(match.length(0)));
        } else {
            // ASSERT_ macros cannot be used in a function that returns a value, so the check below
            // still has to protect back().
            EXPECT_FALSE(messages.empty()) << "the log begins without a stamp: " << line;
            if (!messages.empty()) {
                messages.back() += "\n" + line;
            }
        }
    }
    return messages;
}

std::vector<std::filesystem::path> PrintTestFolders::tempFiles() const {
    std::vector<std::filesystem::path> files;
    // The iteration order is unspecified, so callers should not rely on it.
    for (const auto& entry : std::filesystem::directory_iterator(temp())) {
        files.push_back(entry.path());
    }
    return files;
}

std::filesystem::path PrintTestFolders::write(const std::string& name,
                                              const std::vector<std::uint8_t>& bytes) const {
    const auto path = root() / name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
}

platform::SpooledPrinter spooledPrinter(const std::string& name, const std::string& driver,
                                        const std::string& port) {
    return {name, driver, port};
}

} // namespace nativecore::hardware::testing_support
