/*
 * Builds the controls that choose a layout's AI styles: the button, the picker of style tiles and
 * the dialog around that picker. The dialog fixes the layout, the event and its context ticket
 * when it opens. A tap on a tile goes through the dialog to the templates area, and when the area
 * reports a change, the dialog's body is built again from the console's current data. The tiles
 * therefore keep no selection of their own, and a layout or event that has gone is noticed at the
 * next rebuild.
 */
#include "app/admin/admin_layout_ai_styles.h"

#include "app/admin/admin_console_state.h"
#include "app/admin/admin_draft_steps.h"
#include "app/admin/admin_event_saving.h"
#include "app/admin/admin_pieces.h"
#include "app/admin/admin_prompt_pictures.h"
#include "app/admin/admin_templates_area.h"
#include "app/admin/admin_wrap_layout.h"
#include "app/admin/default_prompt.h"
#include "app/design/named_print_layout.h"
#include "app/l10n/app_localizations.h"
#include "app/shell/navigator.h"
#include "app/shell/theme.h"

#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace mivo::admin {

namespace {

// The most the style list takes before it scrolls, so that the dialog fits a booth's window.
constexpr int kLayoutAiStylesMaxHeight = 460;

// A style of the picker: its comparison over its name, a tap toggles it.
class AiPromptTile : public QFrame {
  public:
    AiPromptTile(const storage::PromptLibraryEntry& entry, bool selected, PromptImageCache& cache,
                 const l10n::AppLocalizations& texts, std::function<void()> onTap, QWidget* parent)
        : QFrame(parent), onTap_(std::move(onTap)) {
        setObjectName(QStringLiteral("adminAiPromptTile_") + entry.id);
        setProperty("selected", selected);
        setFixedWidth(kAiPromptTileWidth);
        setCursor(Qt::PointingHandCursor);
        const shell::ThemeColors& colours = shell::themeColors();
        // A theme without a valid container colour falls back to the primary colour, so a chosen
        // tile is tinted either way.
        const QColor fill =
            selected
                ? (colours.primaryContainer.isValid() ? colours.primaryContainer : colours.primary)
                : QColor(Qt::white);
        const QString border = selected ? QStringLiteral("2px solid %1").arg(colours.primary.name())
                                        : QStringLiteral("1px solid rgba(0, 0, 0, 31)");
        // The selector names this one tile, so the background and border do not spread to the
        // widgets inside it. It relies on the object name set above.
        setStyleSheet(QStringLiteral("#%1 { background: %2; border: %3; border-radius: 14px; }")
                          .arg(objectName(), fill.name(), border));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(8, 8, 8, 8);
        column->setSpacing(7);
        auto* comparison = new AdminPromptComparison(entry, cache, 2 * kAiPromptTileWidth,
                                                     PromptPictureFit::cover, this);
        comparison->setFixedHeight(kAiPromptComparisonHeight);
        column->addWidget(comparison);
        auto* name = new AdminElidedLabel(shownPromptName(texts, entry.id, entry.name), this);
        name->setObjectName(QStringLiteral("adminAiPromptTileName"));
        name->setFont(shell::themeFont(14, QFont::Bold));
        name->setStyleSheet(QStringLiteral("border: none; background: transparent;"));
        column->addWidget(name);
    }

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Counts only a left release inside the tile, so a press can be cancelled by dragging off
        // it before letting go.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
            onTap_) {
            // The tap may rebuild the picker and this tile with it.
            const auto tap = onTap_;
            // Runs the local copy, which keeps the captured style alive through the call, and
            // returns without touching the tile again.
            tap();
            return;
        }
        QFrame::mouseReleaseEvent(event);
    }

  private:
    std::function<void()> onTap_;
};

} // namespace

// The enabled state is read once, here, and nothing in the button follows later changes: whoever
// shows it has to build it again or set the state when the area's answer changes.
QPushButton* layoutAiStylesButton(AdminTemplatesArea& area, const l10n::AppLocalizations& texts,
                                  std::function<void()> onOpen, QWidget* parent) {
    auto* button = new QPushButton(adminIconGlyph(AdminIcon::sparkle) + QStringLiteral("  ") +
                                       texts.adminLayoutAiStylesAction(),
                                   parent);
    button->setObjectName(QStringLiteral("adminLayoutAiStylesAction"));
    shell::setButtonKind(button, shell::ButtonKind::filled);
    button->setMinimumSize(140, 56);
    button->setFont(shell::themeFont(16, QFont::Bold));
    button->setEnabled(area.aiStylesEnabled());
    QObject::connect(button, &QPushButton::clicked, button, [onOpen = std::move(onOpen)] {
        if (onOpen) {
            onOpen();
        }
    });
    return button;
}

// Returns one of two contents: the two empty texts when there is neither a style nor a custom
// prompt to show, else a wrapping row with the optional chip first and the tiles in library order.
// Selected ids that are not in the library get no tile. The picker reports taps but does not
// change its own look, so the caller rebuilds it with the new ids.
QWidget* buildAiPromptPicker(const QString& promptText,
                             std::function<void(const storage::PromptLibraryEntry&)> onToggle,
                             const QStringList& selectedIds,
                             const QList<storage::PromptLibraryEntry>& library,
                             PromptImageCache& cache, const l10n::AppLocalizations& texts,
                             QWidget* parent) {
    auto* picker = new QWidget(parent);
    picker->setObjectName(QStringLiteral("adminAiPromptPicker"));
    // A prompt of spaces alone counts as none. Any selected id hides the chip, even one the
    // library no longer holds.
    const bool customChip = selectedIds.isEmpty() && !promptText.trimmed().isEmpty();
    if (library.isEmpty() && !customChip) {
        auto* column = new QVBoxLayout(picker);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(6);
        auto* empty = new QLabel(texts.adminNoAiStyles(), picker);
        empty->setObjectName(QStringLiteral("adminNoAiStyles"));
        shell::setTextStyle(empty, shell::TextStyle::bodyLarge);
        column->addWidget(empty);
        auto* hint = new QLabel(texts.adminAddAiStylesHint(), picker);
        hint->setObjectName(QStringLiteral("adminAddAiStylesHint"));
        hint->setFont(shell::themeFont(12));
        column->addWidget(hint);
        return picker;
    }
    auto* row = new AdminWrapLayout(10, 10, picker);
    row->setContentsMargins(0, 0, 0, 0);
    if (customChip) {
        bool libraryChosen = false;
        for (const storage::PromptLibraryEntry& entry : library) {
            libraryChosen = libraryChosen || selectedIds.contains(entry.id);
        }
        auto* chip = new QPushButton(texts.adminCustomPromptChip(), picker);
        chip->setObjectName(QStringLiteral("adminCustomPromptChip"));
        shell::setButtonKind(chip, shell::ButtonKind::tonal);
        chip->setCheckable(true);
        chip->setChecked(!libraryChosen);
        // Choosing it changes nothing: the custom prompt is the one typed in the event form.
        const bool checked = !libraryChosen;
        // Undoes every toggle: a tap on the checked chip unchecks it, this handler checks it
        // again, and the nested signal then finds the value already right, which ends the
        // recursion.
        QObject::connect(chip, &QPushButton::toggled, chip,
                         [chip, checked](bool) { chip->setChecked(checked); });
        row->addWidget(chip);
    }
    for (const storage::PromptLibraryEntry& entry : library) {
        row->addWidget(new AiPromptTile(
            entry, selectedIds.contains(entry.id), cache, texts,
            [onToggle, entry] {
                if (onToggle) {
                    onToggle(entry);
                }
            },
            picker));
    }
    return picker;
}

namespace {

// The dialog of one layout; its content is built again from the console after every toggle.
class LayoutAiStylesDialog : public QDialog {
  public:
    // The console, the area and the picture cache are held by reference and must outlive the
    // dialog.
    LayoutAiStylesDialog(AdminConsoleState& console, AdminTemplatesArea& area,
                         PromptImageCache& cache, QString layoutId, QString eventId,
                         support::TaskTicket context, QWidget* parent)
        : QDialog(parent), console_(console), area_(area), cache_(cache),
          layoutId_(std::move(layoutId)), eventId_(std::move(eventId)),
          context_(std::move(context)) {
        setObjectName(QStringLiteral("adminLayoutAiStylesDialog"));
        column_ = new QVBoxLayout(this);
        column_->setContentsMargins(28, 26, 28, 22);
        column_->setSpacing(0);
        rebuild();
    }

  private:
    // Replaces the whole body rather than updating tiles. The outer column stays and holds just
    // the current body, so the dialog itself remains open in place while its content changes.
    void rebuild() {
        if (body_) {
            // Taken out of the column and hidden at once, because the old body lives on until the
            // event loop deletes it and would otherwise take up room beside the new one.
            column_->removeWidget(body_);
            body_->hide();
            // A rebuild can start inside a mouse release of a tile in this very body. Deleting it
            // directly would destroy that tile while its handler is still running.
            body_->deleteLater();
        }
        body_ = new QWidget(this);
        auto* column = new QVBoxLayout(body_);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column_->addWidget(body_);
        // Looked up by id each time, so the title and the chosen styles come from the layout as it
        // is now, not as it was at opening.
        const std::optional<design::NamedPrintLayout> layout =
            console_.layoutSet().layoutById(layoutId_);
        if (!layout || !console_.eventSaving().matchesEventContext(eventId_, context_)) {
            // Gone: an empty view, dismissed by a tap outside.
            body_->setObjectName(QStringLiteral("adminLayoutAiStylesGone"));
            body_->setFixedSize(kLayoutAiStylesWidth, 120);
            return;
        }
        const l10n::AppLocalizations& texts = console_.texts();
        auto* title = new QLabel(texts.adminLayoutAiStylesTitle(layout->name()), body_);
        title->setObjectName(QStringLiteral("adminLayoutAiStylesTitle"));
        shell::setTextStyle(title, shell::TextStyle::headlineSmall);
        column->addWidget(title);
        column->addSpacing(16);
        auto* scroll = new QScrollArea(body_);
        scroll->setObjectName(QStringLiteral("adminLayoutAiStylesScroll"));
        scroll->setFrameShape(QFrame::NoFrame);
        // Gives the content the width of the view, so the hint and the tiles wrap there; with the
        // horizontal bar off, wider content could not be reached.
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setFixedWidth(kLayoutAiStylesWidth);
        scroll->viewport()->setAutoFillBackground(false);
        // Made without a parent, since the scroll area takes ownership in setWidget below.
        auto* content = new QWidget;
        auto* inner = new QVBoxLayout(content);
        inner->setContentsMargins(0, 0, 0, 0);
        inner->setSpacing(0);
        auto* hint = new QLabel(texts.adminLayoutAiStylesHint(), content);
        hint->setObjectName(QStringLiteral("adminLayoutAiStylesHint"));
        hint->setWordWrap(true);
        shell::setTextStyle(hint, shell::TextStyle::bodyLarge);
        inner->addWidget(hint);
        inner->addSpacing(16);
        LayoutAiStylesDialog* const self = this;
        QWidget* picker = buildAiPromptPicker(
            area_.aiPromptText(*layout),
            [self](const storage::PromptLibraryEntry& entry) { self->toggle(entry); },
            area_.selectedAiPromptIds(*layout), console_.promptLibrary(), cache_, texts, content);
        inner->addWidget(picker);
        inner->addStretch(1);
        scroll->setWidget(content);
        // Within the dialog's colours, not on the scroll view's own.
        content->setAutoFillBackground(false);
        // As tall as the tiles need, up to what fits under the title in a window.
        const auto heightOf = [](QWidget* widget) {
            return widget->hasHeightForWidth() ? widget->heightForWidth(kLayoutAiStylesWidth)
                                               : widget->sizeHint().height();
        };
        // The 16 repeats the spacing between hint and picker and has to change with it. A hint of
        // 48 and a picker of 300 need 364 and show in full; a picker of 500 would need 564, is
        // held to 460 and scrolls.
        const int needed = heightOf(hint) + 16 + heightOf(picker);
        scroll->setFixedHeight(std::min(needed, kLayoutAiStylesMaxHeight));
        column->addWidget(scroll, 1);
        column->addSpacing(16);
        auto* close = new QPushButton(texts.adminCloseAction(), body_);
        close->setObjectName(QStringLiteral("adminLayoutAiStylesClose"));
        shell::setButtonKind(close, shell::ButtonKind::text);
        connect(close, &QPushButton::clicked, this, &QDialog::accept);
        column->addWidget(close, 0, Qt::AlignRight);
    }

    // The area decides whether the change is made, given the event and ticket from the opening.
    // When it returns false nothing is rebuilt, and the tiles stay as they were.
    void toggle(const storage::PromptLibraryEntry& entry) {
        if (area_.toggleLayoutAiStyle(layoutId_, entry, eventId_, context_)) {
            rebuild();
        }
    }

    AdminConsoleState& console_;
    AdminTemplatesArea& area_;
    PromptImageCache& cache_;
    QString layoutId_;
    QString eventId_;
    // Kept from the opening and never renewed, so that a dialog left open cannot take a later
    // event context for its own.
    support::TaskTicket context_;
    QVBoxLayout* column_ = nullptr;
    // Guarded, so that a body already deleted reads as null and rebuild skips taking it down.
    QPointer<QWidget> body_;
};

} // namespace

// Finishes when the dialog closes. The layout id is taken by value because it must last in the
// coroutine, while the console, the area and the cache are references the caller has to keep alive
// until then.
QCoro::Task<> showLayoutAiStyles(QWidget* context, AdminConsoleState& console,
                                 AdminTemplatesArea& area, PromptImageCache& cache,
                                 QString layoutId) {
    const QString eventId = currentEventId(console);
    if (eventId.isEmpty()) {
        co_return;
    }
    // The event id and its ticket are read with no wait between them, so both describe the same
    // event.
    QPointer<QDialog> dialog =
        new LayoutAiStylesDialog(console, area, cache, std::move(layoutId), eventId,
                                 console.eventContext().current(), context);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QCoro::Task<int> shown = shell::showDialog(dialog);
    co_await shown;
}

} // namespace mivo::admin
