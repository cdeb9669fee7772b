#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

namespace mivo::admin {

// Asks the operator for a folder. Behind an interface so that a test answers for the operator
// instead of a file dialog.
class FolderPicker {
  public:
    virtual ~FolderPicker() = default;
    // The chosen folder's path, or none when the operator cancelled.
    virtual QCoro::Task<std::optional<QString>> pickFolder(QString title) = 0;
};

// The booth's picker: a folder-only file dialog in the dialog layer over the context.
class FileDialogFolderPicker final : public FolderPicker {
  public:
    explicit FileDialogFolderPicker(QWidget* context) : context_(context) {}

    QCoro::Task<std::optional<QString>> pickFolder(QString title) override;

  private:
    QPointer<QWidget> context_;
};

} // namespace mivo::admin
