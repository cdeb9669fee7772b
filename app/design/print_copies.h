#pragma once

#include <optional>

// How many finished prints a guest gets and how many sheets the printer receives. With a cut
// layout the printer cuts every sheet into two identical prints, so finished copies come in pairs.
namespace mivo::design {

// The number of finished prints to make for the count the guest asked for.
// Without cut paper: at least 1 and at most maxCopies (a maximum below 1 counts as 1), or at most
// copies itself when there is no maximum.
// With cut paper: at least 2 and rounded up to even; a maximum caps it at the maximum rounded down
// to even, but never below 2.
int normalizeFinishedCopyCount(bool cutPaper, int copies, std::optional<int> maxCopies = {});

// The copy count the printer receives together with the cut flag: the finished count, halved
// with cut paper.
int printerSheetCount(bool cutPaper, int copies);

// The largest count the guest may pick: the maximum clamped to 1..20; with cut paper rounded down
// to even and at least 2.
int selectableFinishedCopyMaximum(int maximum, bool cutPaper);

} // namespace mivo::design
