/*
 * Shows presets as rows of a dialog and gives the tapped one to an awaiting caller. A click stores
 * the row's preset in chosen_ and accepts the dialog; chooseLayoutPreset waits for the result,
 * copies the choice out and then schedules the dialog's deletion.
 */
#include "app/editor/layout_presets_dialog.h"

#include "app/editor/layout_preset_thumbnail.h"
#include "app/l10n/editor_localizations.h"
#include "app/shell/navigator.h"
#include "app/shell/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace mivo::editor {
namespace {

constexpr QSize kThumbnail(72, 48);
constexpr int kThumbnailGap = 14;
constexpr int kLabelPixels = 16;
constexpr int kRowHeight = 64;

} // namespace

LayoutPresetsDialog::LayoutPresetsDialog(std::vector<design::LayoutPreset> presets, QSizeF pageSize,
                                         const l10n::EditorLocalizations& texts, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("layoutPresetsDialog"));
    setWindowTitle(texts.presetsDialogTitle());
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 16);
    column->setSpacing(4);
    auto* title = new QLabel(texts.presetsDialogTitle(), this);
    title->setObjectName(QStringLiteral("title"));
    title->setFont(shell::themeFont(22, QFont::Bold));
    column->addWidget(title);
    column->addSpacing(12);
    for (design::LayoutPreset& preset : presets) {
        // A flat button as the row, so the whole row takes the tap.
        auto* row = new QPushButton(this);
        row->setObjectName(QStringLiteral("preset-") + preset.id);
        row->setFlat(true);
        // Push buttons in a dialog are auto-default unless told otherwise, and Enter could then
        // choose a preset.
        row->setAutoDefault(false);
        // 64 is the thumbnail's 48 plus the line's margins of 8 above and below.
        row->setMinimumHeight(kRowHeight);
        row->setStyleSheet(QStringLiteral("QPushButton { text-align: left; border: none; "
                                          "border-radius: 8px; padding: 0px 12px; }"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(12, 8, 12, 8);
        line->setSpacing(0);
        auto* thumbnail = new LayoutPresetThumbnail(preset, pageSize, row);
        thumbnail->setObjectName(QStringLiteral("thumbnail"));
        thumbnail->setFixedSize(kThumbnail);
        // Mouse events go to the row as if the thumbnail weren't there; the label is set the same
        // way.
        thumbnail->setAttribute(Qt::WA_TransparentForMouseEvents);
        line->addWidget(thumbnail);
        line->addSpacing(kThumbnailGap);
        auto* label = new QLabel(preset.label, row);
        label->setObjectName(QStringLiteral("label"));
        label->setFont(shell::themeFont(kLabelPixels));
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        line->addWidget(label, 1);
        // Captures a copy of the preset, since the list is a constructor parameter and gone by the
        // time of a click. chosen_ is set before accept, so it is in place when the waiting caller
        // resumes.
        connect(row, &QPushButton::clicked, this, [this, preset] {
            chosen_ = preset;
            accept();
        });
        column->addWidget(row);
    }
    setMinimumWidth(420);
}

QCoro::Task<std::optional<design::LayoutPreset>>
chooseLayoutPreset(QWidget* context, QSizeF pageSize, const l10n::EditorLocalizations& texts) {
    // The dialog is a child of the context and can be destroyed with it during the wait. The
    // QPointer then turns null, where a plain pointer would dangle.
    QPointer<LayoutPresetsDialog> dialog =
        new LayoutPresetsDialog(design::layoutPresetsFor(texts), pageSize, texts, context);
    QCoro::Task<int> shown = shell::showDialog(dialog);
    // The texts are used only before this point, so the reference need not stay valid while the
    // dialog is open.
    const int result = co_await shown;
    if (!dialog) {
        co_return std::nullopt;
    }
    // Copied out by value before the dialog is scheduled for deletion; a result other than
    // Accepted gives none.
    std::optional<design::LayoutPreset> chosen =
        result == QDialog::Accepted ? dialog->chosen() : std::nullopt;
    dialog->deleteLater();
    co_return chosen;
}

} // namespace mivo::editor
