#pragma once

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QString>

class QPushButton;

namespace mivo::l10n {
class AppLocalizations;
}

namespace mivo::shell {

// Asks the operator to install a found update: "later" (only when it is not mandatory) rejects,
// "install" accepts. A mandatory update cannot be dismissed.
class UpdateAvailableDialog : public QDialog {
    Q_OBJECT

  public:
    UpdateAvailableDialog(const l10n::AppLocalizations& strings, const QString& version,
                          const QString& notes, bool mandatory, QWidget* parent);

    QPushButton* laterButton() const { return later_; }
    QPushButton* installButton() const { return install_; }

    void reject() override;

  private:
    bool mandatory_;
    QPushButton* later_ = nullptr;
    QPushButton* install_ = nullptr;
};

// An outcome of the check: a title, the text and a close button.
class UpdateInfoDialog : public QDialog {
    Q_OBJECT

  public:
    UpdateInfoDialog(const l10n::AppLocalizations& strings, const QString& text, QWidget* parent);

    QPushButton* closeButton() const { return close_; }

  private:
    QPushButton* close_ = nullptr;
};

// Shown while the installer is downloaded and started; it cannot be dismissed.
class UpdateInstallingDialog : public QDialog {
    Q_OBJECT

  public:
    UpdateInstallingDialog(const l10n::AppLocalizations& strings, QWidget* parent);

    void reject() override {}
};

} // namespace mivo::shell
