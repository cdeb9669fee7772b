#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>
#include <optional>

class QLabel;
class QLineEdit;

namespace mivo::editor {

// What the editor's number and text fields share: the label shown above the text, the line
// edit, the resync when focus leaves, and the input through the editor's text-input hook. With
// the plain hook the field is an ordinary editable field on the system keyboard; with any other
// it is read-only, asks for no system keyboard, and a tap hands the field to the hook's
// editController, whose confirmed text goes through the same callback as typing.
class EditorField : public QWidget {
    Q_OBJECT

  public:
    QLineEdit* lineEdit() const { return edit_; }
    QString label() const;

  protected:
    // keyboardType: the hints for the system keyboard and the hook's keyboard (none: text).
    EditorField(const QString& label, std::optional<Qt::InputMethodHints> keyboardType,
                QWidget* parent);

    void setLabel(const QString& label);
    // The operator is typing into the field now.
    bool editing() const;

    // Every change of the text, typed or confirmed through the hook.
    virtual void textChanged(const QString& text) = 0;
    // Focus left: show the host's value again.
    virtual void resync() = 0;

    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QCoro::Task<> editThroughHook();

    QLabel* caption_;
    QLineEdit* edit_;
    std::optional<Qt::InputMethodHints> keyboardType_;
    bool throughHook_;
};

} // namespace mivo::editor
