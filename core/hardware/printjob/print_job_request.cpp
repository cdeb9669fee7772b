/*
 * Turns three kinds of text into checked values: the program's argument vector, the stored cut
 * setting and a driver's PPD. The argument parser first collects flag and value pairs, then looks
 * for gaps, and only then fills the request. It leaves the cut setting unparsed, so a malformed
 * one raises no UsageError. Both PPD questions are answered by one walk over the text's entries.
 */
#include "core/hardware/printjob/print_job_request.h"

#include <algorithm>
#include <map>
#include <sstream>
#include <string_view>

namespace nativecore::hardware::printjob {
namespace {

bool truthValue(const std::string& flag, const std::string& value) {
    if (value == "true") {
        return true;
    }
    if (value == "false") {
        return false;
    }
    throw UsageError(flag + " takes true or false, not '" + value + "'");
}

// Refuses the characters that separate parts of a PPD entry or of the cut setting, so an accepted
// name can be compared with a whole PPD keyword.
bool validPpdName(std::string_view name) {
    if (name.empty()) {
        return false;
    }
    for (const char c : name) {
        if (c <= ' ' || c == '=' || c == ',' || c == '/' || c == ':' || c == 0x7F) {
            return false;
        }
    }
    return true;
}

// The PPD's main keywords and their option keywords: "*Option Choice/Text: ..." and
// "*Option Choice: ...".
template <class Each>
void forEachEntry(const std::string& ppd, Each each) {
    std::istringstream lines(ppd);
    for (std::string line; std::getline(lines, line);) {
        // Skips "*%" comments and lines without a leading star, such as the further lines of a
        // quoted value.
        if (line.size() < 2 || line[0] != '*' || line[1] == '%') {
            continue;
        }
        const auto keywordEnd = line.find_first_of(" \t:", 1);
        if (keywordEnd == std::string::npos) {
            continue;
        }
        const std::string keyword = line.substr(1, keywordEnd - 1);
        std::string rest = line.substr(keywordEnd);
        const auto start = rest.find_first_not_of(" \t");
        // A colon right after the keyword means there is no option keyword: "*DefaultCutter: Cut2"
        // is passed on with an empty one, so a default does not count as a choice.
        if (start == std::string::npos || rest[0] == ':') {
            each(keyword, std::string());
            continue;
        }
        rest = rest.substr(start);
        // "Normal/Normal: ..." gives "Normal". Without a slash or colon the whole rest is taken.
        each(keyword, rest.substr(0, rest.find_first_of("/:")));
    }
}

} // namespace

PrintJobRequest parsePrintJobRequest(const std::vector<std::string>& arguments) {
    static const std::vector<std::string> required = {
        "--image", "--printer", "--document", "--cut-paper", "--dnp-enhancements", "--cut-option"};
    std::map<std::string, std::string> values;
    // Arguments are read two at a time, so a value that looks like a flag is still a value.
    for (std::size_t i = 0; i < arguments.size(); i += 2) {
        const std::string& flag = arguments[i];
        const bool known = flag == "--dry-run" ||
                           std::find(required.begin(), required.end(), flag) != required.end();
        if (!known) {
            throw UsageError("unknown argument '" + flag + "'");
        }
        if (i + 1 >= arguments.size()) {
            throw UsageError(flag + " needs a value");
        }
        if (!values.emplace(flag, arguments[i + 1]).second) {
            throw UsageError(flag + " is given twice");
        }
    }
    for (const auto& flag : required) {
        if (!values.contains(flag)) {
            throw UsageError(flag + " is missing");
        }
    }
    PrintJobRequest request;
    request.image = values["--image"];
    request.printer = values["--printer"];
    request.document = values["--document"];
    request.cutPaper = truthValue("--cut-paper", values["--cut-paper"]);
    request.dnpEnhancements = truthValue("--dnp-enhancements", values["--dnp-enhancements"]);
    request.cutOption = values["--cut-option"];
    // Looked up with find, because operator[] would add an empty entry and turn every run into a
    // dry run.
    if (const auto dry = values.find("--dry-run"); dry != values.end()) {
        request.dryRun = dry->second;
    }
    return request;
}

CutSetting parseCutSetting(const std::string& setting) {
    const auto equals = setting.find('=');
    // The comma is searched for after the equals sign. In "DNPCut=Cut2,Normal" they stand at 6 and
    // 11, so the cut choice is the 4 characters from 7.
    const auto comma = setting.find(',', equals == std::string::npos ? 0 : equals);
    CutSetting cut;
    if (equals != std::string::npos && comma != std::string::npos) {
        cut.option = setting.substr(0, equals);
        cut.cutChoice = setting.substr(equals + 1, comma - equals - 1);
        cut.standardChoice = setting.substr(comma + 1);
    }
    // A missing separator leaves the fields empty, which the name check refuses as well.
    if (!validPpdName(cut.option) || !validPpdName(cut.cutChoice) ||
        !validPpdName(cut.standardChoice)) {
        throw std::invalid_argument("the cut setting '" + setting +
                                    "' is not of the form option=cut-choice,standard-choice");
    }
    return cut;
}

bool ppdHasOption(const std::string& ppd, const std::string& option) {
    bool found = false;
    forEachEntry(ppd, [&](const std::string& keyword, const std::string& choice) {
        // The option keeps its own star here: "*OpenUI *Cutter/Cutter: PickOne" arrives as
        // "OpenUI" and "*Cutter".
        if ((keyword == "OpenUI" || keyword == "JCLOpenUI") && (choice == "*" + option)) {
            found = true;
        }
    });
    return found;
}

bool ppdOffersChoice(const std::string& ppd, const std::string& option, const std::string& choice) {
    bool found = false;
    forEachEntry(ppd, [&](const std::string& keyword, const std::string& entry) {
        if (keyword == option && entry == choice) {
            found = true;
        }
    });
    return found;
}

} // namespace nativecore::hardware::printjob
