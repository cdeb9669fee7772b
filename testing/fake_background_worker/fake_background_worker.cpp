// Plays the background-replacement worker behind its line protocol for the worker client's tests.
//
//   fake_background_worker serve --parent-pid <pid>
//
// FAKE_WORKER_FOLDER names a folder for what it records and counts: "argv.log" (one line per
// start: the arguments after the program, joined by spaces), "requests.log" (each request line
// as received) and "starts" (how many workers have started). FAKE_WORKER_SCENARIO is a
// comma-separated list of behaviours; without any, the worker becomes ready, writes each request's
// output file and answers {"ok":true}.
//   never_ready       never writes the ready line
//   ready_twice       writes the ready line twice
//   stray_result      writes a result line right after the ready line, before any request
//   die_on_request=N  exits in the middle of a request while this is one of the first N workers
//   malformed         answers a result line that is not JSON
//   array             answers a JSON array
//   ok_no_output      answers {"ok":true} without writing the output file
//   fail_no_error     answers {"ok":false}
//   fail_error        answers {"ok":false,"error":"no person found"}
//   extra_lines       writes lines of its own on both streams before each answer
//   slow_ms=N         waits N milliseconds before each answer
//   fail_input=TEXT   answers {"ok":false,"error":"rejected"} to a request whose input holds TEXT
//   hang              never answers
//   copy_background   writes the background picture's bytes as the output (a picture the booth
//                     can compose, where the default output is only a marker text)
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>

namespace {

std::map<std::string, std::string> scenario() {
    std::map<std::string, std::string> behaviours;
    const char* text = std::getenv("FAKE_WORKER_SCENARIO");
    std::stringstream list(text ? text : "");
    std::string item;
    while (std::getline(list, item, ',')) {
        if (item.empty()) {
            continue;
        }
        const auto equals = item.find('=');
        behaviours[item.substr(0, equals)] =
            equals == std::string::npos ? std::string() : item.substr(equals + 1);
    }
    return behaviours;
}

std::string folder() {
    const char* text = std::getenv("FAKE_WORKER_FOLDER");
    return text ? text : ".";
}

int countStart() {
    const std::string file = folder() + "/starts";
    int starts = 0;
    std::ifstream(file) >> starts;
    ++starts;
    std::ofstream(file, std::ios::trunc) << starts << '\n';
    return starts;
}

void append(const std::string& name, const std::string& line) {
    std::ofstream(folder() + "/" + name, std::ios::app) << line << '\n';
}

void answer(const std::string& json) {
    std::cout << "@@MIVO_RESULT@@ " << json << std::endl;
}

} // namespace

int main(int argc, char** argv) {
    std::string arguments;
    for (int index = 1; index < argc; ++index) {
        arguments += (index > 1 ? " " : "") + std::string(argv[index]);
    }
    append("argv.log", arguments);
    const int start = countStart();
    const auto behaviours = scenario();
    const auto has = [&](const char* name) { return behaviours.count(name) > 0; };
    const auto number = [&](const char* name) {
        return has(name) ? std::atoi(behaviours.at(name).c_str()) : 0;
    };

    if (!has("never_ready")) {
        std::cout << "@@MIVO_READY@@" << std::endl;
        if (has("ready_twice")) {
            std::cout << "@@MIVO_READY@@" << std::endl;
        }
        if (has("stray_result")) {
            answer(R"({"ok":false,"error":"nobody asked"})");
        }
    }

    std::string line;
    while (std::getline(std::cin, line)) {
        append("requests.log", line);
        if (has("never_ready") || has("hang")) {
            continue;
        }
        if (start <= number("die_on_request")) {
            return 3;
        }
        if (has("slow_ms")) {
            std::this_thread::sleep_for(std::chrono::milliseconds(number("slow_ms")));
        }
        if (has("extra_lines")) {
            std::cout << "loading model u2net" << std::endl;
            std::cerr << "warning: running on the processor" << std::endl;
        }
        if (has("malformed")) {
            answer("{not json");
        } else if (has("array")) {
            answer("[1,2]");
        } else if (has("ok_no_output")) {
            answer(R"({"ok":true})");
        } else if (has("fail_no_error")) {
            answer(R"({"ok":false})");
        } else if (has("fail_error")) {
            answer(R"({"ok":false,"error":"no person found"})");
        } else {
            const auto request = nlohmann::json::parse(line, nullptr, false);
            if (!request.is_object() || !request.contains("output")) {
                answer(R"({"ok":false,"error":"bad request"})");
                continue;
            }
            if (has("fail_input") &&
                request.value("input", "").find(behaviours.at("fail_input")) != std::string::npos) {
                answer(R"({"ok":false,"error":"rejected"})");
                continue;
            }
            std::ofstream output(request["output"].get<std::string>(), std::ios::binary);
            if (has("copy_background")) {
                std::ifstream background(request.value("background", ""), std::ios::binary);
                output << background.rdbuf();
            } else {
                output << "replaced:" << request.value("background", "") << ':'
                       << request.value("input", "");
            }
            output.close();
            answer(R"({"ok":true})");
        }
    }
    return 0;
}
