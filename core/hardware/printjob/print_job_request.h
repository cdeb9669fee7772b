#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// What one run of the print-job program is asked to do, from its argument vector:
//
//   mivobox-printjob --image PATH --printer NAME --document NAME --cut-paper true|false
//                    --dnp-enhancements true|false --cut-option OPTION=CUT,STANDARD
//                    [--dry-run FOLDER]
namespace nativecore::hardware::printjob {

class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct PrintJobRequest {
    std::filesystem::path image;
    std::string printer;
    std::string document;
    bool cutPaper = false;
    bool dnpEnhancements = false;
    std::string cutOption;                       // the stored setting, checked when it is used
    std::optional<std::filesystem::path> dryRun; // write the page and options here instead
};

// Throws UsageError naming what is wrong.
PrintJobRequest parsePrintJobRequest(const std::vector<std::string>& arguments);

// The driver option that chooses the cut and its two choices, from "OPTION=CUT,STANDARD".
struct CutSetting {
    std::string option;
    std::string cutChoice;
    std::string standardChoice;
};

// Throws std::invalid_argument with a text for the print log when the setting has another form.
CutSetting parseCutSetting(const std::string& setting);

// True when the PPD text offers choice for the option (a "*<option> <choice>" entry).
bool ppdOffersChoice(const std::string& ppd, const std::string& option, const std::string& choice);
// True when the PPD text declares the option ("*OpenUI *<option>").
bool ppdHasOption(const std::string& ppd, const std::string& option);

} // namespace nativecore::hardware::printjob
