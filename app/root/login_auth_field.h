#pragma once

#include "app/root/login_icons.h"
#include "app/shell/booth_keyboard_dialog.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;

namespace mivo::root {

// One text field of the login card: its label above a filled, rounded field with a round icon
// badge, and its check message below (at most two lines). The field takes no input from the
// system keyboard; a tap opens the booth keyboard with the label as its title, the e-mail layout
// for the e-mail and hidden characters for the passwords, and the confirmed text goes to
// onChanged. The line edit is the "controller" and carries the field's object name.
class LoginAuthField : public QWidget {
    Q_OBJECT

  public:
    enum class Kind { email, password };

    LoginAuthField(const QString& objectName, Kind kind, LoginIcon icon,
                   shell::BoothKeyboardEnvironment keyboard, QWidget* parent = nullptr);

    QLineEdit* lineEdit() const { return edit_; }
    QLabel* checkLabel() const { return check_; }

    void setLabel(const QString& label);
    // Shows the text unless it is already shown (the keyboard may have just written it).
    void setText(const QString& text);
    void setCheck(const std::optional<QString>& message);
    void setOnChanged(std::function<void(const QString&)> onChanged) {
        onChanged_ = std::move(onChanged);
    }

    // Opens the booth keyboard on this field, as a tap does; completes when it has closed.
    QCoro::Task<> edit();

  signals:
    // The field's submit action (Enter on a hardware keyboard while the field has the focus).
    void submitted();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    Kind kind_;
    shell::BoothKeyboardEnvironment keyboard_;
    QLabel* label_ = nullptr;
    QWidget* box_ = nullptr;
    QLineEdit* edit_ = nullptr;
    QLabel* check_ = nullptr;
    std::function<void(const QString&)> onChanged_;
};

} // namespace mivo::root
