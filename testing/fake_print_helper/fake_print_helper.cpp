// Plays the print-job program or printprobe as a scenario file beside it says.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

// The number of lines in the journal is the number of runs so far. A file that does not exist yet
// yields 0, which makes the first run index 0.
std::size_t earlierRuns(const std::string& runsFile) {
    std::ifstream in(runsFile);
    std::size_t lines = 0;
    for (std::string line; std::getline(in, line);) {
        ++lines;
    }
    return lines;
}

// Picks the answer by zero-based run index: with two entries in "runs", the third start has run 2
// and falls to "default". Without a scenario file or a default the object is empty, so main prints
// nothing and exits with 0.
nlohmann::json scenarioFor(const std::string& scenarioFile, std::size_t run) {
    std::ifstream in(scenarioFile);
    if (!in) {
        return nlohmann::json::object();
    }
    const nlohmann::json scenario = nlohmann::json::parse(in);
    if (scenario.contains("runs") && run < scenario["runs"].size()) {
        return scenario["runs"][run];
    }
    return scenario.value("default", nlohmann::json::object());
}

} // namespace

int main(int argc, char** argv) {
    const std::string self = argv[0];
    nlohmann::json arguments = nlohmann::json::array();
    for (int i = 1; i < argc; ++i) {
        arguments.push_back(argv[i]);
    }
    // Count before appending, or this run would count itself and skip the first entry.
    const std::size_t run = earlierRuns(self + ".runs");
    {
        std::ofstream runs(self + ".runs", std::ios::app);
        // dump() without indentation escapes newlines inside arguments, so each run adds exactly
        // one line.
        runs << arguments.dump() << '\n';
    }
    const nlohmann::json answer = scenarioFor(self + ".json", run);
    std::cout << answer.value("stdout", "") << std::flush;
    std::cerr << answer.value("stderr", "") << std::flush;
    // Both streams are already flushed, so a caller can read the output while this process hangs
    // until a signal ends it.
    if (answer.value("hang", false)) {
        for (;;) {
            pause();
        }
    }
    return answer.value("exit", 0);
}
