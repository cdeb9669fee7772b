/*
 * Stateless path, number and file-writing helpers for the files of one guest session.
 */
#include "app/guest/guest_session_files.h"

#include "platform/replace_state_file.h"

#include <QDir>
#include <QFileInfo>
#include <filesystem>
#include <string_view>

namespace mivo::guest {

void writeSessionFile(const QString& path, const QByteArray& bytes) {
    platform::replaceStateFile(std::filesystem::path(path.toStdString()),
                               std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

QString sessionFolderOf(const storage::LayoutCapturePlan& plan) {
    QDir finals = QFileInfo(plan.layoutPath).dir();
    // cdUp moves only when the parent folder exists; otherwise the path returned is still the
    // finals folder.
    finals.cdUp();
    return finals.path();
}

// 7 gives 07, and 123 stays 123.
QString twoDigitNumber(std::int64_t number) {
    return QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0'));
}

} // namespace mivo::guest
