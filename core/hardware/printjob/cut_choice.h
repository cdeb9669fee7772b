#pragma once

#include <functional>
#include <optional>
#include <string>
#include <variant>

// How a job on a queue is cut: the DNP DS620's driver option and the choice of it, chosen from
// the stored cut setting and the queue's PPD. The print-job program prints with it, and the
// hardware snapshot reports the printer's cut support by the same check, so that what the
// console shows is what a print does.
namespace nativecore::hardware::printjob {

struct CutChoice {
    std::string option;
    std::string choice;

    friend bool operator==(const CutChoice&, const CutChoice&) = default;
};

// The choice for a job that is cut (cutPaper) or printed whole; or, as the print log says it,
// why the cut is left to the driver's defaults. The PPD is asked for only for a printer with
// the enhancements and a sound setting.
std::variant<CutChoice, std::string>
chooseCut(bool dnpEnhancements, const std::string& cutSetting, bool cutPaper,
          const std::function<std::optional<std::string>()>& ppd);

} // namespace nativecore::hardware::printjob
