#pragma once

#include <QString>
#include <exception>
#include <functional>
#include <nlohmann/json.hpp>
#include <vector>

namespace mivo::l10n {
class AppLocalizations;
}

namespace mivo::shell {

// A message of the application table without parameters, by its accessor:
// `&l10n::AppLocalizations::uiUpdateCheckFailed`. Read it with `(strings.*key)()`.
using MessageKey = QString (l10n::AppLocalizations::*)() const;

// The one way a screen turns a caught failure into what the user reads: the first rule whose
// exception type matches gives the message key, else the fallback; the failure is reported
// through reportHandledError unless its rule is one of the failures that go unreported (a
// network failure the user can retry). A screen keeps one mapping per operation, made from the
// failures its operation can meet, and shows the key it gets in the screen's language.
class FailureMessages {
  public:
    struct Rule {
        std::function<bool(const std::exception_ptr&)> matches;
        MessageKey key;
        bool report = true;
    };

    explicit FailureMessages(MessageKey fallback) : fallback_(fallback) {}

    // Failures of type E (and types derived from it) show key.
    template <typename E>
    FailureMessages& on(MessageKey key, bool report = true) {
        rules_.push_back(Rule{[](const std::exception_ptr& error) {
                                  try {
                                      std::rethrow_exception(error);
                                  } catch (const E&) {
                                      return true;
                                  } catch (...) {
                                      return false;
                                  }
                              },
                              key, report});
        return *this;
    }

    // The key for the failure and whether it is reported; no report, no side effect.
    const Rule& ruleFor(const std::exception_ptr& error) const;
    MessageKey keyFor(const std::exception_ptr& error) const { return ruleFor(error).key; }

    // Reports the failure (operation: a dotted name, "update.check") when its rule says so, and
    // gives its key. Never throws.
    MessageKey
    handle(const std::exception_ptr& error, const QString& operation,
           const nlohmann::ordered_json& context = nlohmann::ordered_json::object()) const;
    // The same for the exception being handled, inside a catch block.
    MessageKey
    handleCurrent(const QString& operation,
                  const nlohmann::ordered_json& context = nlohmann::ordered_json::object()) const {
        return handle(std::current_exception(), operation, context);
    }

  private:
    std::vector<Rule> rules_;
    MessageKey fallback_;
    Rule fallbackRule_{nullptr, fallback_, true};
};

} // namespace mivo::shell
