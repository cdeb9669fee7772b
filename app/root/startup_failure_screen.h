#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace mivo::l10n {
class AppLocalizations;
}

namespace mivo::root {

// What the host window shows when a start-up step failed: the brand mark, the title, the failed
// step's own message and what to do, and a button that closes the program (the window, as the
// operator's close does). Object names "startupFailureScreen", "startupFailureTitle",
// "startupFailureDetail", "startupFailureHint", "startupFailureClose".
class StartupFailureScreen : public QWidget {
    Q_OBJECT

  public:
    StartupFailureScreen(const l10n::AppLocalizations& strings, const QString& detail,
                         QWidget* parent = nullptr);

    QLabel* detailLabel() const { return detail_; }
    QPushButton* closeButton() const { return close_; }

  private:
    QLabel* detail_ = nullptr;
    QPushButton* close_ = nullptr;
};

} // namespace mivo::root
