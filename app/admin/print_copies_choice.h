#pragma once

#include <cstdint>
#include <optional>

namespace mivo::admin {

// The rules of the copies dialog, apart from its view: the selectable maximum, the count it
// starts at, the step (pairs with cut paper, where every sheet is cut into two prints) and the
// price of the sheets. Every step goes through the same normalisation as the start, so the count
// can never leave what the printer can make.
class PrintCopiesChoice {
  public:
    PrintCopiesChoice(bool cutPaper, int defaultCopies, int maxCopies,
                      std::optional<std::int64_t> unitPriceMinor = std::nullopt);

    bool cutPaper() const { return cutPaper_; }
    int maximum() const { return maximum_; }
    int count() const { return count_; }
    int step() const { return step_; }

    bool canDecrease() const { return count_ > step_; }
    bool canIncrease() const { return count_ < maximum_; }
    void decrease();
    void increase();

    // The price of the sheets for the count: (count / step) whole sheets times the unit price;
    // none without a unit price.
    std::optional<std::int64_t> totalMinor() const;

  private:
    int normalized(int copies) const;

    bool cutPaper_;
    int maximum_;
    int step_;
    int count_;
    std::optional<std::int64_t> unitPriceMinor_;
};

} // namespace mivo::admin
