#include "app/admin/folder_picker.h"

#include "app/shell/navigator.h"

#include <QDialog>
#include <QFileDialog>
#include <QPointer>
#include <QStringList>

namespace mivo::admin {

QCoro::Task<std::optional<QString>> FileDialogFolderPicker::pickFolder(QString title) {
    if (!context_) {
        co_return std::nullopt;
    }
    // Not the desktop's own dialog: that would open as a window of its own, outside the
    // navigator's dialog layer and the booth's full-screen window.
    QPointer<QFileDialog> dialog = new QFileDialog(context_, title);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setFileMode(QFileDialog::Directory);
    QCoro::Task<int> shown = shell::showDialog(dialog);
    const int result = co_await shown;
    std::optional<QString> folder;
    if (dialog && result == QDialog::Accepted && !dialog->selectedFiles().isEmpty()) {
        folder = dialog->selectedFiles().constFirst();
    }
    if (dialog) {
        dialog->deleteLater();
    }
    co_return folder;
}

} // namespace mivo::admin
