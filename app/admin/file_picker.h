#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>

namespace mivo::admin {

// Asks the operator for one file. Behind an interface so that a test answers for the operator
// instead of a file dialog.
class FilePicker {
  public:
    virtual ~FilePicker() = default;
    // The chosen file's path, or none when the operator cancelled. extensions: without dots
    // ("jpg"); the dialog offers only files ending in one of them.
    virtual QCoro::Task<std::optional<QString>> pickFile(QString title, QStringList extensions) = 0;
};

// The booth's picker: a file dialog in the dialog layer over the context.
class FileDialogFilePicker final : public FilePicker {
  public:
    explicit FileDialogFilePicker(QWidget* context) : context_(context) {}

    QCoro::Task<std::optional<QString>> pickFile(QString title, QStringList extensions) override;

  private:
    QPointer<QWidget> context_;
};

} // namespace mivo::admin
