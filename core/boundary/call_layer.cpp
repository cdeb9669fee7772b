/*
 * Turns an operation number and argument bytes into a reply. prepare looks up and decodes on the
 * calling thread and yields either a runnable body or a finished failure, which settle then turns
 * into the reply. callSync does both steps in place, while post hands the second to the pool and
 * passes the reply to the handler through deliver.
 */
#include "core/boundary/call_layer.h"

#include <exception>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <variant>

namespace nativecore::boundary {

namespace {

// Either the work to run, or the failure that answers the call without running anything.
using Prepared = std::variant<OperationBody, ReplyBuffer>;

Prepared prepare(const OperationRegistry& operations, std::uint32_t number,
                 std::span<const std::uint8_t> arguments, CallMode mode) {
    if (!operationName(number)) {
        return failureReply("unknown native operation " + std::to_string(number));
    }
    const auto* entry = operations.find(number);
    if (entry == nullptr) {
        return failureReply(describeOperation(number) + " is not available");
    }
    // An operation answers only through the entry it is registered for: a synchronous one that is
    // posted gets the first text, a posted one called synchronously the second.
    if (entry->mode != mode) {
        return failureReply(describeOperation(number) +
                            (mode == CallMode::posted ? " is served only by the synchronous entry"
                                                      : " is not served by the synchronous entry"));
    }
    try {
        ByteReader reader(arguments);
        // The reader is gone once prepare returns, and a posted body may run after post has
        // returned, so a body must own whatever it needs from the arguments.
        OperationBody body = entry->decode(reader);
        // Surplus bytes throw here and are answered as bad arguments before the operation runs.
        reader.finish();
        return body;
    } catch (const std::exception& error) {
        return failureReply(describeOperation(number) + " got bad arguments: " + error.what());
    } catch (...) {
        return failureReply(describeOperation(number) + " got bad arguments");
    }
}

ReplyBuffer run(std::uint32_t number, const OperationBody& body) {
    try {
        return okReply(body());
    } catch (const OperationError& error) {
        return errorReply(error.what());
    } catch (const std::exception& error) {
        return failureReply(error.what());
    } catch (...) {
        return failureReply(describeOperation(number) + " aborted");
    }
}

ReplyBuffer settle(std::uint32_t number, Prepared prepared) {
    if (auto* reply = std::get_if<ReplyBuffer>(&prepared)) {
        return std::move(*reply);
    }
    return run(number, std::get<OperationBody>(prepared));
}

void deliver(const ReplyHandler& onReply, const ReplyBuffer& reply) {
    try {
        onReply(reply);
    } catch (...) {
        // The receiver's trouble must not reach the worker that delivered to it.
    }
}

} // namespace

CallLayer::CallLayer(OperationRegistry operations, unsigned workerCount, ThreadStarter starter)
    : operations_(std::move(operations)), pool_(workerCount, std::move(starter)) {}

void CallLayer::post(std::uint32_t number, std::span<const std::uint8_t> arguments,
                     ReplyHandler onReply) {
    auto prepared = prepare(operations_, number, arguments, CallMode::posted);
    std::optional<ReplyBuffer> refused;
    try {
        // A failure from prepare is queued too, so its reply also takes the worker's route.
        // onReply is copied rather than moved because the refusal path below still needs it, and
        // mutable lets the job move prepared out.
        pool_.submit([number, prepared = std::move(prepared), onReply]() mutable {
            deliver(onReply, settle(number, std::move(prepared)));
        });
        return;
    } catch (const std::system_error& error) {
        refused = failureReply(describeOperation(number) +
                               " could not get a worker thread: " + error.code().message());
    } catch (const std::exception& error) {
        refused = failureReply(describeOperation(number) + " could not be queued: " + error.what());
    }
    // Reached only when submit threw. prepared may have been moved from by then, so the refusal is
    // built from the number and the error alone.
    deliver(onReply, *refused);
}

ReplyBuffer CallLayer::callSync(std::uint32_t number, std::span<const std::uint8_t> arguments) {
    return settle(number, prepare(operations_, number, arguments, CallMode::synchronous));
}

} // namespace nativecore::boundary
