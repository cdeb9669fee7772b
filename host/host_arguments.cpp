/*
 * Turns the raw argv into Qt strings once; the two readers then look only at that list, one
 * accepting its flag at any position, the other a fixed shape.
 */
#include "host/host_arguments.h"

#include "platform/utf8_text.h"

#include <QFile>
#include <cstring>

namespace mivo::host {

QStringList commandLineArguments(int argc, const char* const* argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        const std::string_view bytes(argv[i], std::strlen(argv[i]));
        // A rejected argument still takes its place, so the count and positions that
        // paymentCheckResultFile tests stay those of argv.
        arguments.append(platform::isValidUtf8(bytes)
                             ? QString::fromUtf8(bytes.data(), qsizetype(bytes.size()))
                             : QString());
    }
    return arguments;
}

bool fullscreenRequested(const QStringList& arguments) {
    return arguments.contains(QStringLiteral("--fullscreen"), Qt::CaseSensitive);
}

std::optional<std::filesystem::path> paymentCheckResultFile(const QStringList& arguments) {
    if (arguments.size() != 3 || arguments.first() != QStringLiteral("--payment-check")) {
        return std::nullopt;
    }
    return std::filesystem::path(QFile::encodeName(arguments.at(2)).toStdString());
}

} // namespace mivo::host
