/*
 * Shows the two layout library dialogs: a grid of stored templates to use or delete, and a small
 * form that stores one layout under a new name. Both show functions pass a new dialog to one
 * coroutine, which waits until it ends, takes its optional text and releases it. Library work runs
 * in coroutines started by the constructor or by clicks; each takes a ticket from the dialog's
 * task guard before waiting and checks it after, because the dialog can end in between. The grid
 * dialog changes its fields and then rebuilds its view from them, while the form updates its
 * controls in place.
 */
#include "app/admin/admin_layout_library_dialog.h"

#include "app/admin/admin_field_tap.h"
#include "app/cloud/layout_library_placement.h"
#include "app/cloud/layout_library_service.h"
#include "app/design/named_print_layout.h"
#include "app/editor/layout_thumbnail.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/editor_localizations.h"
#include "app/l10n/localizations.h"
#include "app/shell/booth_keyboard.h"
#include "app/shell/navigator.h"
#include "app/shell/theme.h"
#include "app/shell/themed_widgets.h"
#include "app/support/task_guard.h"

#include <QComboBox>
#include <QDialog>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <cmath>

namespace mivo::admin {

namespace {

// An empty text hides the label, so the column layout gives it no room; otherwise the colour role
// follows the error flag on each call, so a progress text shown after a failure loses the error
// colour.
void showMessage(QLabel* line, const QString& text, bool error) {
    line->setVisible(!text.isEmpty());
    line->setText(text);
    shell::setColorRole(line, error ? shell::ColorRole::error : shell::ColorRole::onSurface);
}

// The text on at most two lines of the width, the second cut with an ellipsis.
QString twoLines(const QString& text, const QFontMetrics& metrics, int width) {
    // Splitting without empty parts collapses runs of spaces, and an empty name gives no words,
    // which ends below as one empty line.
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QString first;
    int used = 0;
    for (; used < words.size(); ++used) {
        const QString next = first.isEmpty() ? words[used] : first + QLatin1Char(' ') + words[used];
        // Words are taken while the line still fits. The first word is accepted even when it is
        // too wide, otherwise the first line would stay empty; the eliding below then shortens it.
        // If "Summer party" fits but "Summer party wide" does not, the loop stops with used at 2.
        if (metrics.horizontalAdvance(next) > width && !first.isEmpty()) {
            break;
        }
        first = next;
    }
    // Running out of words means that one line was enough, so no line break is added.
    if (used >= words.size()) {
        return metrics.elidedText(first, Qt::ElideRight, width);
    }
    // All the remaining words go to the second line, whatever their length: for "Summer party wide
    // strip" stopped at 2 this is "wide strip", cut only if it is wider than the width.
    const QString rest = words.mid(used).join(QLatin1Char(' '));
    return metrics.elidedText(first, Qt::ElideRight, width) + QLatin1Char('\n') +
           metrics.elidedText(rest, Qt::ElideRight, width);
}

// The account's templates and what the operator does with them.
class LayoutLibraryDialog : public QDialog {
  public:
    // The service and the texts are kept by reference, so they must outlive the dialog.
    LayoutLibraryDialog(UseLayoutTemplate use, cloud::LayoutLibraryService& service,
                        const l10n::AppLocalizations& texts, editor::PictureCache* pictures,
                        QWidget* parent)
        : QDialog(parent), use_(std::move(use)), service_(service), texts_(texts),
          pictures_(pictures) {
        setObjectName(QStringLiteral("adminLayoutLibraryDialog"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(28, 26, 28, 22);
        column->setSpacing(12);
        auto* title = new QLabel(texts_.adminLayoutLibraryOpenAction(), this);
        title->setObjectName(QStringLiteral("adminLayoutLibraryTitle"));
        shell::setTextStyle(title, shell::TextStyle::headlineSmall);
        column->addWidget(title);
        message_ = new QLabel(this);
        message_->setObjectName(QStringLiteral("adminLayoutLibraryMessage"));
        message_->setWordWrap(true);
        message_->hide();
        column->addWidget(message_);
        body_ = new QWidget(this);
        // The fixed size keeps the dialog's shape steady while the loading text, the empty text
        // and the grid replace one another inside it.
        body_->setFixedSize(kLayoutLibraryWidth, kLayoutLibraryHeight);
        bodyLayout_ = new QVBoxLayout(body_);
        bodyLayout_->setContentsMargins(0, 0, 0, 0);
        column->addWidget(body_);
        close_ = new QPushButton(texts_.adminCloseAction(), this);
        close_->setObjectName(QStringLiteral("adminLayoutLibraryClose"));
        shell::setButtonKind(close_, shell::ButtonKind::text);
        connect(close_, &QPushButton::clicked, this, &QDialog::reject);
        column->addWidget(close_, 0, Qt::AlignRight);
        // The first render shows the loading text, since templates_ is still unset. load() has to
        // come last: a QCoro task starts running at once, so it may reach its own render() inside
        // this constructor and needs the widgets above. Dropping the task object does not stop the
        // coroutine.
        render();
        QCoro::Task<> loading = load();
    }

    // Hides QDialog::result(), which returns the int code, so callers need the concrete dialog
    // type to get this text. It stays empty unless a template was added.
    const std::optional<QString>& result() const { return result_; }

  private:
    // Fills templates_ from the service. The ticket lives in the coroutine's own frame, so it can
    // still be tested after the dialog is gone; no member may be touched after the wait until that
    // test has passed.
    QCoro::Task<> load() {
        const support::TaskTicket alive = open_.current();
        try {
            QCoro::Task<std::vector<cloud::LayoutTemplate>> listing = service_.list();
            std::vector<cloud::LayoutTemplate> templates = co_await listing;
            if (!alive) {
                co_return;
            }
            templates_ = std::move(templates);
            message_->clear();
            error_ = false;
            messageText_.clear();
        } catch (const std::exception&) {
            if (!alive) {
                co_return;
            }
            // An unset list means "still loading" to render(), so a failure stores an empty list
            // to leave that state.
            if (!templates_) {
                templates_.emplace();
            }
            messageText_ = texts_.adminLayoutLibraryLoadFailed();
            error_ = true;
        }
        render();
    }

    // QDialog's accept() and reject() both come through here, which makes it the one place to
    // close the guard. Closing it first means that a coroutine resuming from here on finds its
    // ticket void.
    void done(int result) override {
        open_.close();
        QDialog::done(result);
    }

    // Rebuilds the content from templates_, busy_, armedId_ and the message fields, so callers set
    // those first and then call this. An unset list shows the loading text, an empty one the empty
    // text, and a filled one the cards.
    void render() {
        showMessage(message_, messageText_, error_);
        close_->setEnabled(!busy_);
        if (grid_) {
            bodyLayout_->removeWidget(grid_);
            // The old grid is hidden now but destroyed later, because render() can run inside the
            // click of a button that belongs to that grid, and deleting the button during its own
            // signal would be fatal.
            grid_->hide();
            grid_->deleteLater();
        }
        grid_ = new QWidget(body_);
        bodyLayout_->addWidget(grid_);
        // Shown with its content at once, not on the next pass of the event loop.
        if (isVisible()) {
            grid_->show();
        }
        auto* holder = new QVBoxLayout(grid_);
        holder->setContentsMargins(0, 0, 0, 0);
        if (!templates_) {
            auto* loading = new QLabel(texts_.adminLayoutLibraryLoading(), grid_);
            loading->setObjectName(QStringLiteral("adminLayoutLibraryLoading"));
            holder->addWidget(loading, 1, Qt::AlignCenter);
            return;
        }
        if (templates_->empty()) {
            // After a failed load the list is empty too, but the message already tells of the
            // failure, and saying that the library holds nothing could be untrue.
            if (!error_) {
                auto* empty = new QLabel(texts_.adminLayoutLibraryEmpty(), grid_);
                empty->setObjectName(QStringLiteral("adminLayoutLibraryEmpty"));
                empty->setWordWrap(true);
                empty->setAlignment(Qt::AlignCenter);
                holder->addWidget(empty, 1, Qt::AlignCenter);
            }
            return;
        }
        auto* scroll = new QScrollArea(grid_);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Made without a parent because setWidget() below hands it to the scroll area, which then
        // owns it.
        auto* cards = new QWidget;
        auto* layout = new QGridLayout(cards);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setHorizontalSpacing(kLayoutLibraryCardGap);
        layout->setVerticalSpacing(kLayoutLibraryCardGap);
        // As many columns as cards of at most the largest width fit, sharing the width.
        const int usable = kLayoutLibraryWidth - scroll->verticalScrollBar()->sizeHint().width();
        // Rounding up keeps each card within the largest width. With 988 usable, a gap of 12 and a
        // largest width of 240, say, this is 1000 / 252, about 3.97, so 4 columns; rounding down
        // would give 3 cards that are too wide.
        const int columns =
            std::max(1, int(std::ceil(double(usable + kLayoutLibraryCardGap) /
                                      (kLayoutLibraryCardMaxWidth + kLayoutLibraryCardGap))));
        // The gaps between the columns come off before the division: in the same example (988 - 3
        // * 12) / 4 = 238. Integer division drops any remainder, so a row cannot exceed the usable
        // width.
        const int width = (usable - (columns - 1) * kLayoutLibraryCardGap) / columns;
        const int height = int(std::lround(width / kLayoutLibraryCardAspect));
        for (std::size_t i = 0; i < templates_->size(); ++i) {
            layout->addWidget(card((*templates_)[i], width, height, cards), int(i) / columns,
                              int(i) % columns, Qt::AlignTop | Qt::AlignLeft);
        }
        // The index is the number of rows rounded up, which is the first unused row, and it takes
        // the spare height so that the cards stay at the top. Five templates in 4 columns give (5
        // + 3) / 4 = 2, after rows 0 and 1.
        layout->setRowStretch(int(templates_->size() + columns - 1) / columns, 1);
        // The cards keep their width and stand from the left, however few there are.
        layout->setColumnStretch(columns, 1);
        scroll->setWidget(cards);
        // This must follow setWidget(), which turns the widget's background filling on.
        cards->setAutoFillBackground(false);
        scroll->viewport()->setAutoFillBackground(false);
        holder->addWidget(scroll);
    }

    // Builds one card for the current busy and armed state. The handlers and the thumbnail's
    // resolver hold their own copies of the entry, so they do not depend on the list, whose
    // elements move when a template is deleted.
    QWidget* card(const cloud::LayoutTemplate& entry, int width, int height, QWidget* parent) {
        auto* frame = new QFrame(parent);
        frame->setObjectName(QStringLiteral("adminLayoutTemplate_") + entry.id);
        frame->setFixedSize(width, height);
        // The rule names the frame's own object name because a style sheet set on a widget also
        // applies to its children, which would otherwise get the border as well.
        frame->setStyleSheet(
            QStringLiteral("#%1 { border: 1px solid %2; border-radius: 12px; background: white; }")
                .arg(frame->objectName(), shell::themeColors().outlineVariant.name()));
        auto* column = new QVBoxLayout(frame);
        column->setContentsMargins(10, 10, 10, 10);
        column->setSpacing(6);
        editor::LayoutThumbnailInputs thumbnail;
        thumbnail.page = entry.layout;
        thumbnail.background = Qt::white;
        thumbnail.resolver =
            [entry](const std::optional<QString>& assetId,
                    const std::optional<QString>& path) -> std::optional<editor::PictureSource> {
            // An entry without an address for the picture gives no source, rather than one with an
            // empty address.
            if (const std::optional<QString> url = entry.imageUrl(assetId, path)) {
                return editor::PictureSource::web(QUrl(*url));
            }
            return std::nullopt;
        };
        auto* miniature = new editor::LayoutThumbnailWidget(std::move(thumbnail), frame, pictures_);
        miniature->setObjectName(QStringLiteral("adminLayoutTemplateThumbnail"));
        column->addWidget(miniature, 1);
        auto* name = new QLabel(frame);
        name->setObjectName(QStringLiteral("adminLayoutTemplateName"));
        name->setFont(shell::themeFont(15, QFont::Bold));
        // The 20 is the column's left and right margins of 10 each, leaving the width the label
        // really has.
        name->setText(twoLines(entry.name, QFontMetrics(name->font()), width - 20));
        name->setToolTip(entry.name);
        name->setStyleSheet(QStringLiteral("border: none;"));
        column->addWidget(name);
        auto* count = new QLabel(texts_.adminLayoutLibraryPhotoCount(entry.photoCount()), frame);
        count->setObjectName(QStringLiteral("adminLayoutTemplatePhotos"));
        count->setFont(shell::themeFont(13));
        count->setStyleSheet(QStringLiteral("border: none;"));
        column->addWidget(count);
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        auto* useButton = new QPushButton(texts_.adminLayoutLibraryUseAction(), frame);
        useButton->setObjectName(QStringLiteral("adminLayoutTemplateUse"));
        shell::setButtonKind(useButton, shell::ButtonKind::filled);
        useButton->setEnabled(!busy_);
        // At most one card can match, since armedId_ holds a single id; an unset armedId_ equals
        // no id.
        const bool armed = armedId_ == entry.id;
        auto* remove = new QPushButton(armed ? texts_.adminLayoutLibraryDeleteConfirmAction()
                                             : texts_.adminDeleteAction(),
                                       frame);
        remove->setObjectName(QStringLiteral("adminLayoutTemplateDelete"));
        shell::setButtonKind(remove, shell::ButtonKind::outlined);
        remove->setProperty("armed", armed);
        if (armed) {
            remove->setStyleSheet(QStringLiteral("QPushButton { color: %1; border-color: %1; }")
                                      .arg(shell::themeColors().error.name()));
        }
        remove->setEnabled(!busy_);
        LayoutLibraryDialog* const self = this;
        connect(useButton, &QPushButton::clicked, this,
                [self, entry] { QCoro::Task<> using_ = self->useTemplate(entry); });
        connect(remove, &QPushButton::clicked, this,
                [self, entry] { QCoro::Task<> deleting = self->pressDelete(entry); });
        // Compact enough for both labels on a narrow card.
        for (QPushButton* button : {useButton, remove}) {
            button->setFont(shell::themeFont(14, QFont::DemiBold));
            // Appended rather than set, so that an armed button keeps its error colour. This has
            // to come after the styling above.
            button->setStyleSheet(
                button->styleSheet() +
                QStringLiteral(
                    " QPushButton { padding: 0 10px; border-radius: 20px; min-height: 40px; "
                    "max-height: 40px; }"));
        }
        // Measured after the font and padding are final, since both change the size hint. The
        // minimum keeps the delete label whole while the use button takes the remaining width.
        remove->setMinimumWidth(remove->sizeHint().width());
        row->addWidget(useButton, 1);
        row->addWidget(remove);
        column->addLayout(row);
        return frame;
    }

    // Runs the caller's use for one template and ends the dialog with its text. The entry is taken
    // by value because the card that was clicked is destroyed by the render() below while this
    // coroutine is still waiting.
    QCoro::Task<> useTemplate(cloud::LayoutTemplate entry) {
        // Using and deleting share busy_, so only one of them runs at a time.
        if (busy_) {
            co_return;
        }
        const support::TaskTicket alive = open_.current();
        busy_ = true;
        // Starting to use a template withdraws a delete that was waiting for its second press.
        armedId_.reset();
        messageText_ = texts_.adminLayoutLibraryApplying();
        error_ = false;
        render();
        // The copy lives in the coroutine's frame, so the callable stays valid for the whole wait
        // even if the dialog and its use_ are destroyed meanwhile.
        const UseLayoutTemplate use = use_;
        try {
            QCoro::Task<QString> adding = use(std::move(entry));
            QString text = co_await adding;
            if (!alive) {
                co_return;
            }
            // The text is stored before accept(), because the code waiting for the dialog reads it
            // once the dialog has ended.
            result_ = std::move(text);
            accept();
            co_return;
        } catch (const std::exception&) {
        }
        // A failure can also arrive after the dialog has ended, so the ticket is tested here as
        // well. If it is still open, the cards are enabled again and the operator can retry.
        if (!alive) {
            co_return;
        }
        busy_ = false;
        messageText_ = texts_.adminLayoutLibraryApplyFailed();
        error_ = true;
        render();
    }

    // Deletes on the second press on the same card. Pressing A arms A; pressing B then arms B
    // instead; pressing B again deletes B.
    QCoro::Task<> pressDelete(cloud::LayoutTemplate entry) {
        if (busy_) {
            co_return;
        }
        if (armedId_ != entry.id) {
            // The first press only arms this card's delete (and disarms any other).
            armedId_ = entry.id;
            render();
            co_return;
        }
        const support::TaskTicket alive = open_.current();
        busy_ = true;
        // Disarmed before the request, so that after a failure the delete again takes two presses.
        armedId_.reset();
        render();
        bool deleted = false;
        try {
            QCoro::Task<> deleting = service_.deleteTemplate(entry);
            co_await deleting;
            deleted = true;
        } catch (const std::exception&) {
        }
        if (!alive) {
            co_return;
        }
        busy_ = false;
        if (deleted) {
            // The list is set whenever a card exists to be pressed, so it can be dereferenced.
            // Removing the entry locally avoids listing the library again.
            std::erase_if(*templates_, [&entry](const cloud::LayoutTemplate& shown) {
                return shown.id == entry.id;
            });
        } else {
            messageText_ = texts_.adminLayoutLibraryDeleteFailed();
            error_ = true;
        }
        render();
    }

    UseLayoutTemplate use_;
    cloud::LayoutLibraryService& service_;
    const l10n::AppLocalizations& texts_;
    editor::PictureCache* pictures_;
    std::optional<std::vector<cloud::LayoutTemplate>> templates_;
    QString messageText_;
    bool error_ = false;
    bool busy_ = false;
    // Shown, or built and about to be shown: closed when it closes, so that results for a
    // dialog that has closed are dropped.
    support::TaskGuard open_;
    std::optional<QString> armedId_;
    std::optional<QString> result_;
    QLabel* message_ = nullptr;
    QWidget* body_ = nullptr;
    QVBoxLayout* bodyLayout_ = nullptr;
    QPointer<QWidget> grid_;
    QPushButton* close_ = nullptr;
};

// One layout of the set saved into the library under a new name.
class SaveLayoutDialog : public QDialog {
  public:
    SaveLayoutDialog(cloud::LayoutLibraryService& service, design::PrintLayoutSet set,
                     QString eventId, const l10n::AppLocalizations& texts,
                     shell::BoothKeyboardEnvironment keyboard, QWidget* parent)
        : QDialog(parent), service_(service), set_(std::move(set)), eventId_(std::move(eventId)),
          texts_(texts), keyboard_(keyboard), layoutId_(set_.selectedId()) {
        setObjectName(QStringLiteral("adminSaveLayoutDialog"));
        // 460 for the content plus the left and right margins of 28 each.
        setFixedWidth(460 + 56);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(28, 26, 28, 22);
        column->setSpacing(12);
        auto* title = new QLabel(texts_.adminLayoutLibrarySaveAction(), this);
        title->setObjectName(QStringLiteral("adminSaveLayoutTitle"));
        shell::setTextStyle(title, shell::TextStyle::headlineSmall);
        column->addWidget(title);
        // With a single layout there is nothing to choose, so choice_ stays null and later uses
        // have to test for it.
        if (set_.layouts().size() > 1) {
            auto* label = new QLabel(texts_.adminLayoutLibrarySaveLayoutLabel(), this);
            label->setFont(shell::themeFont(13, QFont::DemiBold));
            column->addWidget(label);
            choice_ = new QComboBox(this);
            choice_->setObjectName(QStringLiteral("adminSaveLayoutChoice"));
            for (const design::NamedPrintLayout& layout : set_.layouts()) {
                choice_->addItem(layout.name(), layout.id());
            }
            choice_->setCurrentIndex(choice_->findData(layoutId_));
            // activated comes only from the user, not from setCurrentIndex() above. That matters
            // because name_ is created further down and is still null here. Choosing a layout
            // replaces whatever name had been typed.
            connect(choice_, &QComboBox::activated, this, [this](int index) {
                layoutId_ = choice_->itemData(index).toString();
                const std::optional<design::NamedPrintLayout> layout = set_.layoutById(layoutId_);
                name_->setText(layout ? layout->name() : QString());
            });
            column->addWidget(choice_);
        }
        auto* nameLabel = new QLabel(texts_.adminLayoutLibrarySaveNameLabel(), this);
        nameLabel->setFont(shell::themeFont(13, QFont::DemiBold));
        column->addWidget(nameLabel);
        name_ = new QLineEdit(set_.selected().name(), this);
        name_->setObjectName(QStringLiteral("adminSaveLayoutName"));
        shell::boothTextInputType(name_);
        onFieldTap(name_, [this] {
            // The tap is handled apart from the field's enabled state, so it needs its own test to
            // keep the keyboard from opening during a save.
            if (saving_) {
                return;
            }
            QCoro::Task<> editing = shell::editControllerWithBoothKeyboard(
                this, keyboard_, name_, texts_.adminLayoutLibrarySaveNameLabel());
        });
        column->addWidget(name_);
        message_ = new QLabel(this);
        message_->setObjectName(QStringLiteral("adminSaveLayoutMessage"));
        message_->setWordWrap(true);
        message_->hide();
        column->addWidget(message_);
        auto* row = new QHBoxLayout;
        row->addStretch(1);
        cancel_ = new QPushButton(texts_.tutorialPickerCancel(), this);
        cancel_->setObjectName(QStringLiteral("adminSaveLayoutCancel"));
        shell::setButtonKind(cancel_, shell::ButtonKind::text);
        connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
        save_ = new QPushButton(l10n::lookupEditorLocalizations(texts_.localeName()).editorSave(),
                                this);
        save_->setObjectName(QStringLiteral("adminSaveLayoutSave"));
        shell::setButtonKind(save_, shell::ButtonKind::filled);
        connect(save_, &QPushButton::clicked, this, [this] { QCoro::Task<> saving = save(); });
        row->addWidget(cancel_);
        row->addWidget(save_);
        column->addLayout(row);
    }

    const std::optional<QString>& result() const { return result_; }

  private:
    // Closes the guard before the dialog ends, so that a save still waiting does not touch it
    // afterwards.
    void done(int result) override {
        open_.close();
        QDialog::done(result);
    }

    void setSaving(bool on) {
        saving_ = on;
        for (QWidget* control : {static_cast<QWidget*>(name_), static_cast<QWidget*>(cancel_),
                                 static_cast<QWidget*>(save_)}) {
            control->setEnabled(!on);
        }
        if (choice_) {
            choice_->setEnabled(!on);
        }
    }

    // Checks the name, lists the library to see whether the name is free, then stores the layout.
    // Every refusal or failure that is reported leaves the dialog open with the typed name kept.
    QCoro::Task<> save() {
        if (saving_) {
            co_return;
        }
        // Surrounding spaces are dropped before both the empty test and the comparison, so a name
        // of spaces alone counts as missing.
        const QString name = name_->text().trimmed();
        if (name.isEmpty()) {
            showMessage(message_, texts_.adminLayoutLibraryNameRequired(), true);
            co_return;
        }
        const std::optional<design::NamedPrintLayout> layout = set_.layoutById(layoutId_);
        if (!layout) {
            co_return;
        }
        const support::TaskTicket alive = open_.current();
        // Set before the first wait, so that a second click returns at the top instead of starting
        // another save.
        setSaving(true);
        showMessage(message_, texts_.adminLayoutLibrarySaving(), false);
        try {
            // Listed afresh for each attempt, so the name is compared with the library as it is
            // now and not as it was when the dialog opened.
            QCoro::Task<std::vector<cloud::LayoutTemplate>> listing = service_.list();
            const std::vector<cloud::LayoutTemplate> templates = co_await listing;
            if (!alive) {
                co_return;
            }
            if (cloud::findTemplateByName(templates, name)) {
                // A template is never overwritten.
                setSaving(false);
                showMessage(message_, texts_.adminLayoutLibraryNameTaken(name), true);
                co_return;
            }
            QCoro::Task<> storing = service_.save(*layout, name, eventId_);
            co_await storing;
            // Storing is a second wait, so the ticket tested after the listing no longer says
            // whether the dialog is still open.
            if (!alive) {
                co_return;
            }
            result_ = texts_.adminLayoutLibrarySaved(name);
            accept();
            co_return;
        } catch (const std::exception&) {
        }
        if (!alive) {
            co_return;
        }
        setSaving(false);
        showMessage(message_, texts_.adminLayoutLibrarySaveFailed(), true);
    }

    cloud::LayoutLibraryService& service_;
    // Must stay declared before layoutId_: members are initialised in declaration order, and
    // layoutId_ reads the selected id from this set after it has been moved in.
    design::PrintLayoutSet set_;
    QString eventId_;
    const l10n::AppLocalizations& texts_;
    shell::BoothKeyboardEnvironment keyboard_;
    QString layoutId_;
    bool saving_ = false;
    // Shown, or built and about to be shown: closed when it closes, so that results for a
    // dialog that has closed are dropped.
    support::TaskGuard open_;
    std::optional<QString> result_;
    QComboBox* choice_ = nullptr;
    QLineEdit* name_ = nullptr;
    QLabel* message_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* save_ = nullptr;
};

// A template because result() is not virtual: through a plain QDialog pointer the call would give
// the int code instead of the text.
template <typename Dialog>
QCoro::Task<std::optional<QString>> showAndTakeResult(Dialog* made) {
    // The dialog has a parent that may destroy it during the wait; the QPointer then becomes null
    // and the result is empty, as it is for a dialog closed without finishing.
    QPointer<Dialog> dialog = made;
    QCoro::Task<int> shown = shell::showDialog(dialog);
    co_await shown;
    std::optional<QString> result;
    if (dialog) {
        result = dialog->result();
        // Released here, since otherwise the closed dialog would live as long as its parent.
        dialog->deleteLater();
    }
    co_return result;
}

} // namespace

// Gives the text returned by use, or nothing if the dialog ended otherwise. The service and the
// texts must stay valid until the returned task has finished.
QCoro::Task<std::optional<QString>> showLayoutLibraryDialog(QWidget* context, UseLayoutTemplate use,
                                                            cloud::LayoutLibraryService& service,
                                                            const l10n::AppLocalizations& texts,
                                                            editor::PictureCache* pictures) {
    return showAndTakeResult(
        new LayoutLibraryDialog(std::move(use), service, texts, pictures, context));
}

// Gives the saved message, or nothing if no layout was stored. The set is passed by value and
// moved in, so the dialog offers the layouts it was opened with.
QCoro::Task<std::optional<QString>>
showSaveLayoutToLibraryDialog(QWidget* context, cloud::LayoutLibraryService& service,
                              design::PrintLayoutSet set, QString eventId,
                              const l10n::AppLocalizations& texts,
                              shell::BoothKeyboardEnvironment keyboard) {
    return showAndTakeResult(new SaveLayoutDialog(service, std::move(set), std::move(eventId),
                                                  texts, keyboard, context));
}

} // namespace mivo::admin
