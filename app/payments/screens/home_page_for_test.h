#pragma once

#include "app/shell/theme.h"

#include <QDialog>
#include <QLabel>
#include <QPoint>
#include <QString>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

namespace mivo::payments::screens_test {

// The page the payment dialogs open over, as the guest screen's start page stands under them: a
// heading of the text at the top, named "home".
inline QWidget* headedHomePage(const QString& heading) {
    auto* home = new QWidget;
    home->setObjectName(QStringLiteral("home"));
    auto* layout = new QVBoxLayout(home);
    auto* title = new QLabel(heading, home);
    shell::setTextStyle(title, shell::TextStyle::headlineSmall);
    layout->addWidget(title);
    layout->addStretch();
    return home;
}

// A guest's ways out of a dialog besides its buttons: Escape, a tap on the scrim beside it, the
// dialog's own reject. A dialog that has to stay open lets them all pass.
inline void tryToLeave(QWidget& navigator, QDialog& dialog) {
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QWidget* scrim = navigator.childAt(QPoint(20, 20));
    ASSERT_NE(scrim, nullptr);
    QTest::mouseClick(scrim, Qt::LeftButton, {}, QPoint(20, 20));
    dialog.reject();
    QTest::qWait(50);
}

} // namespace mivo::payments::screens_test
