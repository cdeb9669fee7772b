// Plays the Sony helper on its standard streams as a script says, for the error cases that the
// real helper and its simulated camera cannot produce: late replies, silence, stray lines, a
// helper that dies or ignores "QUIT".
//
// FAKE_LENSLINK_SCRIPT names a JSON file: a list of sessions, one per start of the helper (the
// last one repeats). A session is an object:
//   "greeting": lines written at start;
//   "replies": command -> list of responses used in turn (the last repeats); a response is
//       {"lines": [...], "stderr": [...], "delayMs": n, "exit": true (end without a reply),
//        "copy": {"from": path, "to": path}, "waitForFile": path (hold the reply until the file
//        exists, so a test decides when a command ends)};
//   "ignoreQuit": true to go on reading after "QUIT".
// An unscripted command is answered "OK", TAB, the command. Every start and every line received
// are appended to <script>.journal as "<start number> <line>"; the start count is kept in
// <script>.runs.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

using nlohmann::json;

namespace {

int nextRun(const std::string& script) {
    const std::string counter = script + ".runs";
    int runs = 0;
    std::ifstream(counter) >> runs;
    std::ofstream(counter, std::ios::trunc) << runs + 1;
    return runs + 1;
}

void journal(const std::string& script, int run, const std::string& line) {
    std::ofstream(script + ".journal", std::ios::app) << run << ' ' << line << '\n';
}

void writeLines(const json& lines, std::ostream& out) {
    for (const auto& line : lines) {
        out << line.get<std::string>() << '\n';
    }
    out.flush();
}

} // namespace

int main() {
    const char* scriptPath = std::getenv("FAKE_LENSLINK_SCRIPT");
    if (scriptPath == nullptr) {
        std::cerr << "FAKE_LENSLINK_SCRIPT is not set" << std::endl;
        return 2;
    }
    const std::string script = scriptPath;
    json sessions = json::parse(std::ifstream(script));
    const int run = nextRun(script);
    journal(script, run, "<start>");
    const json session = sessions.at(std::min<std::size_t>(run, sessions.size()) - 1);

    writeLines(session.value("greeting", json::array()), std::cout);
    std::map<std::string, std::size_t> used;
    for (std::string line; std::getline(std::cin, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        journal(script, run, line);
        const json replies = session.value("replies", json::object());
        if (replies.contains(line)) {
            const json& list = replies[line];
            const std::size_t index = std::min(used[line]++, list.size() - 1);
            const json& response = list[index];
            if (response.contains("delayMs")) {
                std::this_thread::sleep_for(
                    std::chrono::milliseconds(response["delayMs"].get<int>()));
            }
            if (response.contains("waitForFile")) {
                const std::filesystem::path gate = response["waitForFile"].get<std::string>();
                while (!std::filesystem::exists(gate)) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
            }
            if (response.contains("copy")) {
                std::filesystem::copy_file(response["copy"]["from"].get<std::string>(),
                                           response["copy"]["to"].get<std::string>(),
                                           std::filesystem::copy_options::overwrite_existing);
            }
            writeLines(response.value("stderr", json::array()), std::cerr);
            if (response.value("exit", false)) {
                return 0;
            }
            writeLines(response.value("lines", json::array()), std::cout);
        } else if (!line.empty()) {
            std::cout << "OK\t" << line << '\n' << std::flush;
        }
        if (line == "QUIT" && !session.value("ignoreQuit", false)) {
            return 0;
        }
    }
    return 0;
}
