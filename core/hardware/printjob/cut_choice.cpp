/*
 * Narrows a stored cut setting down to one driver choice through a chain of checks, where the
 * first failed check returns its reason as text and ends the chain. Nothing is thrown for a bad
 * setting: the parser's exception becomes such a text too.
 */
#include "core/hardware/printjob/cut_choice.h"

#include "core/hardware/printjob/print_job_request.h"

#include <stdexcept>

namespace nativecore::hardware::printjob {

std::variant<CutChoice, std::string>
chooseCut(bool dnpEnhancements, const std::string& cutSetting, bool cutPaper,
          const std::function<std::optional<std::string>()>& ppd) {
    if (!dnpEnhancements) {
        return std::string("selected printer has no validated DNP DS620 enhancements");
    }
    CutSetting setting;
    try {
        setting = parseCutSetting(cutSetting);
    } catch (const std::invalid_argument& error) {
        return std::string(error.what());
    }
    const std::optional<std::string> driver = ppd();
    if (!driver || !ppdHasOption(*driver, setting.option)) {
        return std::string("the printer driver exposes no 2inch-cut feature");
    }
    // With "DNPCut=Cut2,Normal" a whole print takes "Normal", and only that choice has to be in
    // the PPD.
    const std::string& choice = cutPaper ? setting.cutChoice : setting.standardChoice;
    if (!ppdOffersChoice(*driver, setting.option, choice)) {
        return "the printer driver offers no choice '" + choice + "' for '" + setting.option + "'";
    }
    return CutChoice{setting.option, choice};
}

} // namespace nativecore::hardware::printjob
