#pragma once

#include "app/shell/booth_keyboard_dialog.h"
#include "app/shell/navigator.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

// Drives the login screen as an operator does: taps on its named controls, and typing through
// the booth keyboard's own keys (letters, digits, and the symbols page for "@", "." and "-").
namespace mivo::root::testing {

class LoginDriver {
  public:
    explicit LoginDriver(shell::Navigator& navigator) : navigator_(navigator) {}

    shell::BoothKeyboardDialog* keyboard() const {
        const std::vector<QDialog*> open = navigator_.dialogs();
        return open.empty() ? nullptr : qobject_cast<shell::BoothKeyboardDialog*>(open.back());
    }

    template <typename T = QWidget>
    T* find(const QString& name) const {
        T* found = navigator_.findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }

    void tap(const QString& name) const {
        QWidget* widget = find(name);
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }

    // Taps the field, types the text on the booth keyboard and confirms.
    void type(const QString& field, const QString& text) const {
        tap(field);
        shell::BoothKeyboardDialog* dialog = keyboard();
        ASSERT_NE(dialog, nullptr) << "a tap on " << field.toStdString() << " opens the keyboard";
        for (const QChar key : text) {
            const bool symbol = !key.isLetterOrNumber();
            auto* toggle = dialog->findChild<QAbstractButton*>(QStringLiteral("boothKeySymbols"));
            ASSERT_NE(toggle, nullptr);
            const bool symbolsShown = toggle->text() == QStringLiteral("ABC");
            if (symbol != symbolsShown && !key.isDigit()) {
                QTest::mouseClick(toggle, Qt::LeftButton);
            }
            auto* button = dialog->findChild<QAbstractButton*>(QStringLiteral("boothKey:") + key);
            ASSERT_NE(button, nullptr) << QString(key).toStdString();
            QTest::mouseClick(button, Qt::LeftButton);
        }
        QTest::mouseClick(dialog->findChild<QAbstractButton*>(QStringLiteral("boothKeyboardDone")),
                          Qt::LeftButton);
        ASSERT_EQ(keyboard(), nullptr);
        // The field takes the text once the keyboard's task has resumed.
        ASSERT_TRUE(QTest::qWaitFor([&] { return this->text(field) == text; }, 5000));
    }

    // Closes the keyboard with Cancel and lets its task end.
    void cancel() const {
        shell::BoothKeyboardDialog* dialog = keyboard();
        ASSERT_NE(dialog, nullptr);
        QTest::mouseClick(
            dialog->findChild<QAbstractButton*>(QStringLiteral("boothKeyboardCancel")),
            Qt::LeftButton);
        ASSERT_EQ(keyboard(), nullptr);
        QTest::qWait(20);
    }

    QString text(const QString& field) const { return find<QLineEdit>(field)->text(); }

  private:
    shell::Navigator& navigator_;
};

} // namespace mivo::root::testing
