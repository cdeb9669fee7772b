#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace mivo::admin {

// The undo and redo history of one of the console's drafts (the layout set, the screen design),
// over the anchor and the two lists that the console's state keeps. One undo step is one burst
// of edits: the draft as it was before the burst's first edit waits as the anchor until the
// draft is stored, and is then committed to the undo list unless the burst ended where it
// began. The lists hold whole immutable drafts, oldest first.
template <typename Draft>
class AdminDraftHistory {
  public:
    // The undo list's bound when an anchor is committed; redo may push past it.
    static constexpr std::size_t kMaxUndo = 100;
    // The draft's text as its dirty test compares it; two drafts are the same when it is equal.
    using Text = std::function<std::string(const Draft&)>;

    AdminDraftHistory(std::optional<Draft>& anchor, std::vector<Draft>& undo,
                      std::vector<Draft>& redo, Text text)
        : anchor_(anchor), undo_(undo), redo_(redo), text_(std::move(text)) {}

    bool canUndo() const { return anchor_.has_value() || !undo_.empty(); }
    bool canRedo() const { return !redo_.empty(); }

    // Before the draft becomes a new value. Without history the pending burst is dropped;
    // with it, the first edit of a burst keeps the draft it starts from.
    void noteChange(const Draft& current, bool clearRedo, bool recordHistory) {
        if (!recordHistory) {
            anchor_.reset();
        } else if (!anchor_) {
            anchor_ = current;
        }
        if (clearRedo) {
            redo_.clear();
        }
    }

    // The draft is being stored: the burst's anchor becomes an undo step unless it equals the
    // draft; the oldest step goes once there are more than kMaxUndo.
    void commitAnchor(const Draft& draft) {
        std::optional<Draft> anchor = std::move(anchor_);
        anchor_.reset();
        if (!anchor || text_(*anchor) == text_(draft)) {
            return;
        }
        undo_.push_back(std::move(*anchor));
        if (undo_.size() > kMaxUndo) {
            undo_.erase(undo_.begin());
        }
    }

    // What undo returns to: the pending anchor, else the last step; the current draft goes to
    // the redo list. None when there is nothing to undo (and nothing changes).
    std::optional<Draft> takeUndo(const Draft& current) {
        std::optional<Draft> target;
        if (anchor_) {
            target = std::move(anchor_);
            anchor_.reset();
        } else if (!undo_.empty()) {
            target = std::move(undo_.back());
            undo_.pop_back();
        } else {
            return std::nullopt;
        }
        redo_.push_back(current);
        return target;
    }

    // What redo returns to: the last redo entry; the current draft goes to the undo list.
    std::optional<Draft> takeRedo(const Draft& current) {
        if (redo_.empty()) {
            return std::nullopt;
        }
        std::optional<Draft> target = std::move(redo_.back());
        redo_.pop_back();
        undo_.push_back(current);
        anchor_.reset();
        return target;
    }

  private:
    std::optional<Draft>& anchor_;
    std::vector<Draft>& undo_;
    std::vector<Draft>& redo_;
    Text text_;
};

} // namespace mivo::admin
