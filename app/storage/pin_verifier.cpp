/*
 * Turns a PIN into a salted PBKDF2 string of four parts joined by '$' and checks PINs against
 * stored text. The shape of that text picks the path: 64 lower-case hex characters are compared as
 * a plain SHA-256 digest, and anything else must parse as the four-part form or counts as a
 * mismatch. A digest match has its own result, so the caller can tell the older form apart.
 */
#include "app/storage/pin_verifier.h"

#include "platform/crypto.h"

#include <QStringList>

namespace mivo::storage {
namespace {

constexpr QLatin1String scheme("pbkdf2_sha256");
constexpr std::size_t saltBytes = 16;
constexpr std::size_t keyBytes = 32;
// A stored work factor above this is taken as damage, not as a verifier: checking it would hold
// the guest screen for minutes.
constexpr long maxIterations = 10'000'000;

bool isLowerHexDigest(const QString& text) {
    if (text.size() != 64) {
        return false;
    }
    for (QChar c : text) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'))) {
            return false;
        }
    }
    return true;
}

std::string derive(const QString& pin, const std::string& salt, int iterations) {
    return platform::pbkdf2HmacSha256(pin.toStdString(), salt, iterations, keyBytes);
}

bool matchesCurrentForm(const QString& stored, const QString& pin) {
    const QStringList parts = stored.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts[0] != scheme) {
        return false;
    }
    bool numeric = false;
    const long iterations = parts[1].toLong(&numeric);
    // Converting the number back rejects other spellings, such as "+5" or "007". The upper bound
    // also keeps the later cast to int lossless.
    if (!numeric || iterations < 1 || iterations > maxIterations ||
        parts[1] != QString::number(iterations)) {
        return false;
    }
    std::string salt;
    std::string key;
    // Decoding comes before the costly derivation, so damaged text is refused quickly.
    if (!platform::fromHex(parts[2].toStdString(), salt) || salt.empty() ||
        !platform::fromHex(parts[3].toStdString(), key) || key.size() != keyBytes) {
        return false;
    }
    return platform::constantTimeEquals(derive(pin, salt, static_cast<int>(iterations)), key);
}

} // namespace

QString makePinVerifier(const QString& pin) {
    // A fresh salt gives the same PIN a different string on each call, so compare through
    // checkPinVerifier, not by text.
    const std::string salt = platform::secureRandomBytes(saltBytes);
    const std::string key = derive(pin, salt, pinVerifierIterations);
    return scheme + QLatin1Char('$') + QString::number(pinVerifierIterations) + QLatin1Char('$') +
           QString::fromStdString(platform::toLowerHex(salt)) + QLatin1Char('$') +
           QString::fromStdString(platform::toLowerHex(key));
}

PinCheck checkPinVerifier(const QString& stored, const QString& pin) {
    if (isLowerHexDigest(stored)) {
        const std::string digest = platform::toLowerHex(platform::sha256(pin.toStdString()));
        return platform::constantTimeEquals(digest, stored.toStdString())
                   ? PinCheck::matchOfOlderForm
                   : PinCheck::mismatch;
    }
    return matchesCurrentForm(stored, pin) ? PinCheck::match : PinCheck::mismatch;
}

} // namespace mivo::storage
