/*
 * Keeps the copy count within its limits: the constructor, decrease and increase all send their
 * candidate through normalized, which leaves the rounding and clamping to the design functions.
 */
#include "app/admin/print_copies_choice.h"

#include "app/design/print_copies.h"

namespace mivo::admin {

// The members initialise in their declared order, and normalized reads cutPaper_ and maximum_, so
// count_ must stay declared after both.
PrintCopiesChoice::PrintCopiesChoice(bool cutPaper, int defaultCopies, int maxCopies,
                                     std::optional<std::int64_t> unitPriceMinor)
    : cutPaper_(cutPaper), maximum_(design::selectableFinishedCopyMaximum(maxCopies, cutPaper)),
      step_(cutPaper ? 2 : 1), count_(normalized(defaultCopies)), unitPriceMinor_(unitPriceMinor) {}

int PrintCopiesChoice::normalized(int copies) const {
    return design::normalizeFinishedCopyCount(cutPaper_, copies, maximum_);
}

void PrintCopiesChoice::decrease() {
    count_ = normalized(count_ - step_);
}

void PrintCopiesChoice::increase() {
    count_ = normalized(count_ + step_);
}

std::optional<std::int64_t> PrintCopiesChoice::totalMinor() const {
    if (!unitPriceMinor_) {
        return std::nullopt;
    }
    // With cut paper at 150 a sheet, 4 prints are 4 / 2 = 2 sheets and cost 300.
    return std::int64_t(count_ / step_) * *unitPriceMinor_;
}

} // namespace mivo::admin
