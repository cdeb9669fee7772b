/*
 * Picks the rule for a caught failure by trying the rules in the order they were added, and
 * reports the failure if that rule asks for it.
 */
#include "app/shell/failure_message.h"

#include "app/devices/handled_error_reporter.h"

namespace mivo::shell {

const FailureMessages::Rule& FailureMessages::ruleFor(const std::exception_ptr& error) const {
    if (error) {
        for (const Rule& rule : rules_) {
            if (rule.matches(error)) {
                return rule;
            }
        }
    }
    // A null error also ends here, but handle does not report it.
    return fallbackRule_;
}

MessageKey FailureMessages::handle(const std::exception_ptr& error, const QString& operation,
                                   const nlohmann::ordered_json& context) const {
    const Rule& rule = ruleFor(error);
    if (rule.report && error) {
        try {
            // Throwing it again recovers the type that the pointer hides.
            std::rethrow_exception(error);
        } catch (const std::exception& failure) {
            devices::reportHandledError(failure, QString(), operation, context);
        } catch (...) {
            devices::reportHandledError(devices::HandledError::current(), QString(), operation,
                                        context);
        }
    }
    return rule.key;
}

} // namespace mivo::shell
