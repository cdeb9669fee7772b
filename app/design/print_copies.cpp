/*
 * Fits a wanted number of finished copies to what the paper allows. A sheet of cut paper gives two
 * finished copies, so those counts are even and at least 2; otherwise one sheet is one copy.
 */
#include "app/design/print_copies.h"

#include <algorithm>
#include <climits>

namespace mivo::design {

namespace {

constexpr int kMostSelectableCopies = 20;

int roundDownToEven(int value) {
    return value - value % 2;
}

} // namespace

int normalizeFinishedCopyCount(bool cutPaper, int copies, std::optional<int> maxCopies) {
    if (!cutPaper) {
        // Without a maximum only the lower bound of 1 acts; a maximum below 1 counts as 1.
        const int upper = std::max(1, maxCopies.value_or(copies));
        return std::clamp(copies, 1, upper);
    }
    // Kept one below INT_MAX so that rounding up to even cannot overflow.
    int count = std::clamp(copies, 2, INT_MAX - 1);
    count += count % 2;
    if (maxCopies) {
        // With 9 copies and a maximum of 7, 9 becomes 10 and is then cut to 6. A maximum of 1
        // still gives 2, one whole sheet.
        count = std::max(2, std::min(count, roundDownToEven(*maxCopies)));
    }
    return count;
}

int printerSheetCount(bool cutPaper, int copies) {
    const int finished = normalizeFinishedCopyCount(cutPaper, copies);
    return cutPaper ? finished / 2 : finished;
}

int selectableFinishedCopyMaximum(int maximum, bool cutPaper) {
    const int clamped = std::clamp(maximum, 1, kMostSelectableCopies);
    return cutPaper ? std::max(2, roundDownToEven(clamped)) : clamped;
}

} // namespace mivo::design
