/*
 * Builds the three dialogs of the update flow: the question whether to install, a plain message,
 * and the busy display during an installation. The first two end through accept() or reject(), and
 * the awaiting code reads that result. Dismissal is governed by overriding reject(), the function
 * Qt calls for Escape and for the window's close button. Object names identify the dialogs and
 * their buttons for lookup.
 */
#include "app/shell/update_dialogs.h"

#include "app/l10n/app_localizations.h"
#include "app/shell/themed_widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace mivo::shell {

namespace {

// Scales the font the label already has instead of setting a fixed size, so a 10 point font
// becomes 14 point and the title follows the application font.
QLabel* titleLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("title"));
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 1.4);
    font.setBold(true);
    label->setFont(font);
    return label;
}

} // namespace

UpdateAvailableDialog::UpdateAvailableDialog(const l10n::AppLocalizations& strings,
                                             const QString& version, const QString& notes,
                                             bool mandatory, QWidget* parent)
    : QDialog(parent), mandatory_(mandatory) {
    setObjectName(QStringLiteral("updateAvailableDialog"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(titleLabel(strings.uiUpdateAvailableTitle(), this));
    // Version and notes come from the downloaded manifest, so both labels ask for plain text and
    // markup in them is not meant to be rendered.
    layout->addWidget(makeLabel(strings.uiUpdateAvailableBody(version), "body", this,
                                {.wrap = true, .plainText = true}));
    // Notes that are empty or only white space add no label at all, so the layout has no gap and a
    // lookup for "notes" finds nothing.
    if (!notes.trimmed().isEmpty()) {
        layout->addWidget(
            makeLabel(notes.trimmed(), "notes", this, {.wrap = true, .plainText = true}));
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    // For a mandatory update the button is never created and later_ stays null, so callers of
    // laterButton() must expect a null pointer.
    if (!mandatory) {
        later_ = new QPushButton(strings.uiUpdateLaterAction(), this);
        later_->setObjectName(QStringLiteral("later"));
        later_->setFlat(true);
        // reject() is virtual, so the click arrives in the override below. It passes there because
        // this button exists only when mandatory_ is false.
        connect(later_, &QPushButton::clicked, this, &QDialog::reject);
        buttons->addWidget(later_);
    }
    install_ = new QPushButton(strings.uiUpdateAction(), this);
    install_->setObjectName(QStringLiteral("install"));
    install_->setDefault(true);
    // accept() does not go through reject(), so this button closes a mandatory dialog too.
    connect(install_, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(install_);
    layout->addLayout(buttons);
}

// Ignoring the call keeps the dialog visible, and code awaiting it goes on waiting until install
// is pressed.
void UpdateAvailableDialog::reject() {
    // Escape and the window's close button dismiss only an update that may wait.
    if (!mandatory_) {
        QDialog::reject();
    }
}

// Closing with the button accepts and Escape rejects; the caller that awaits this dialog ignores
// which one it was.
UpdateInfoDialog::UpdateInfoDialog(const l10n::AppLocalizations& strings, const QString& text,
                                   QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("updateInfoDialog"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(titleLabel(strings.uiUpdateDialogTitle(), this));
    layout->addWidget(makeLabel(text, "text", this, {.wrap = true, .plainText = true}));
    close_ = new QPushButton(strings.uiCloseAction(), this);
    close_->setObjectName(QStringLiteral("close"));
    close_->setDefault(true);
    connect(close_, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(close_);
    layout->addLayout(buttons);
}

// Has no buttons, and its reject() does nothing, so the code that opened it must close it with
// done().
UpdateInstallingDialog::UpdateInstallingDialog(const l10n::AppLocalizations& strings,
                                               QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("updateInstallingDialog"));
    auto* layout = new QHBoxLayout(this);
    auto* ring = new QProgressBar(this);
    ring->setRange(0, 0); // busy, no known progress
    ring->setTextVisible(false);
    layout->addWidget(ring);
    layout->addWidget(
        makeLabel(strings.uiUpdateInstalling(), "text", this, {.wrap = true, .plainText = true}));
}

} // namespace mivo::shell
