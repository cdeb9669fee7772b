// Saves two prepaid sessions in turn through the store, without end, into the folder given as
// the only argument; writes "ready" to stdout once the first save is on disk. The kill test ends
// it at random moments.

#include "app/payments/prepaid_qr_session_store.h"

#include <QCoreApplication>
#include <cstdio>

namespace {

using mivo::payments::PrepaidQrSession;
using mivo::payments::PrepaidQrSessionStore;

// Two sessions of different lengths, so that a torn file cannot pass for either.
PrepaidQrSession session(int which) {
    return PrepaidQrSession({
        .eventId = which == 0 ? QStringLiteral("event-short") : QString(4000, u'e'),
        .order = {.layoutId = QStringLiteral("layout-%1").arg(which),
                  .unitPriceMinor = 2500 + which,
                  .quantity = 1 + which,
                  .cutPaper = which == 1,
                  .printerSupportsCut = true},
        .attemptsTotal = 3,
        .attemptsUsed = which,
        .paidAt = std::chrono::system_clock::time_point(std::chrono::milliseconds(1767225600000)),
    });
}

QCoro::Task<> saveForever(PrepaidQrSessionStore& store) {
    const PrepaidQrSession first = session(0);
    co_await store.save(first);
    std::puts("ready");
    std::fflush(stdout);
    for (int round = 1;; ++round) {
        const PrepaidQrSession next = session(round % 2);
        co_await store.save(next);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: prepaid_store_writer <folder>\n", stderr);
        return 2;
    }
    QCoreApplication app(argc, argv);
    PrepaidQrSessionStore store(argv[1]);
    // Runs up to its first wait now and goes on inside the event loop.
    QCoro::Task<> saving = saveForever(store);
    return app.exec();
}
