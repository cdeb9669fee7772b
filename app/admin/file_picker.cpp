#include "app/admin/file_picker.h"

#include "app/shell/navigator.h"

#include <QDialog>
#include <QFileDialog>

namespace mivo::admin {

QCoro::Task<std::optional<QString>> FileDialogFilePicker::pickFile(QString title,
                                                                   QStringList extensions) {
    if (!context_) {
        co_return std::nullopt;
    }
    QStringList patterns;
    for (const QString& extension : extensions) {
        patterns << QStringLiteral("*.") + extension;
    }
    // Not the desktop's own dialog: that would open as a window of its own, outside the
    // navigator's dialog layer and the booth's full-screen window.
    QPointer<QFileDialog> dialog = new QFileDialog(context_, title);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(patterns.join(QLatin1Char(' ')));
    QCoro::Task<int> shown = shell::showDialog(dialog);
    const int result = co_await shown;
    std::optional<QString> file;
    if (dialog && result == QDialog::Accepted && !dialog->selectedFiles().isEmpty()) {
        file = dialog->selectedFiles().constFirst();
    }
    if (dialog) {
        dialog->deleteLater();
    }
    co_return file;
}

} // namespace mivo::admin
