/*
 * Builds a document id by drawing one character at a time from a fixed alphabet.
 */
#include "app/cloud/firestore_id.h"

#include "platform/crypto.h"

namespace mivo::cloud {

QString newFirestoreId() {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // sizeof also counts the terminating zero: 63 - 1 = 62.
    static constexpr std::uint64_t kLetters = sizeof(kAlphabet) - 1;
    QString id;
    id.reserve(kFirestoreIdLength);
    for (int i = 0; i < kFirestoreIdLength; ++i) {
        id += QLatin1Char(kAlphabet[platform::secureRandomBelow(kLetters)]);
    }
    return id;
}

} // namespace mivo::cloud
