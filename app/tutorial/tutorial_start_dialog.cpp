/*
 * Lets the operator pick a part of the tour and starts it on the controller. The coroutine at the
 * end builds the dialog, waits for it to close and only then calls start(). Inside, each row
 * carries its own list of chapters; a click hands that list to choose(), which stores it and
 * accepts the dialog. The accepted signal copies the stored list into a shared vector that
 * outlives the dialog, and the coroutine takes its answer from there. Cancel rejects, so that
 * vector stays empty.
 */
#include "app/tutorial/tutorial_start_dialog.h"

#include "app/l10n/app_localizations.h"
#include "app/shell/navigator.h"
#include "app/shell/theme.h"
#include "app/tutorial/tutorial_chapter_names.h"
#include "app/tutorial/tutorial_controller.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

namespace mivo::tutorial {

namespace {

constexpr int kDialogPadding = 24;
constexpr int kSymbolSize = 44;

// One choice of the chooser: a round leading symbol (an icon or the chapter's number), the title
// with its hint, and the coming-soon badge on a chapter that has no steps yet. A row without an
// action is disabled.
class ChapterOptionRow final : public QPushButton {
  public:
    // The visible texts are child labels in a layout, and the button's own text stays empty. An
    // empty badge string leaves badge_ null, which paintEvent and the users of badge() have to
    // test for.
    ChapterOptionRow(const QString& symbol, const QString& title, const QString& hint,
                     const QString& badge, QWidget* parent)
        : QPushButton(parent) {
        setFocusPolicy(Qt::NoFocus);
        // Without a text of its own the button would have no name to give to assistive tools.
        setAccessibleName(title);
        const shell::ThemeColors& colours = shell::themeColors();
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(14, 12, 16, 12);
        row->setSpacing(14);
        symbol_ = label(symbol, shell::themeFont(18, QFont::Bold));
        symbol_->setAlignment(Qt::AlignCenter);
        symbol_->setFixedSize(kSymbolSize, kSymbolSize);
        row->addWidget(symbol_);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        QLabel* titleLabel = label(title, shell::themeFont(17, QFont::Bold));
        texts->addWidget(titleLabel);
        QLabel* hintLabel = label(hint, shell::themeFont(14));
        hintLabel->setWordWrap(true);
        QPalette muted = hintLabel->palette();
        muted.setColor(QPalette::WindowText, colours.onSurfaceVariant);
        hintLabel->setPalette(muted);
        texts->addWidget(hintLabel);
        row->addLayout(texts, 1);
        if (!badge.isEmpty()) {
            badge_ = label(badge, shell::themeFont(13, QFont::Bold));
            badge_->setAlignment(Qt::AlignCenter);
            badge_->setContentsMargins(10, 4, 10, 4);
            row->addWidget(badge_, 0, Qt::AlignVCenter);
        }
    }

    // QPushButton measures its own text, which is empty here, so the sizes come from the layout
    // instead. The hint wraps, which makes the height depend on the width: the dialog's margins
    // leave a row 520 - 2 * 24 = 472 px, and a long hint makes it taller.
    QSize sizeHint() const override { return layout()->sizeHint(); }
    QSize minimumSizeHint() const override { return layout()->minimumSize(); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return layout()->totalHeightForWidth(width); }
    QLabel* badge() const { return badge_; }

  protected:
    // Paints only the shapes. The child labels are drawn on top afterwards, so their geometry
    // tells where the circle and the badge belong; the symbol's fixed square size is what makes
    // its ellipse a circle.
    void paintEvent(QPaintEvent*) override {
        const shell::ThemeColors& colours = shell::themeColors();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(isEnabled() ? 1.0 : 0.5);
        painter.setPen(QPen(colours.outlineVariant, 1));
        painter.setBrush(isDown() ? colours.primaryContainer : colours.surface);
        // A 1 px pen straddles its path, so the half-pixel inset keeps the whole outline inside
        // the widget: at 472 px wide it runs from 0.5 to 471.5.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colours.primaryContainer);
        painter.drawEllipse(QRectF(symbol_->geometry()));
        if (badge_) {
            // Back to full opacity, so that the badge on a disabled row is not dimmed with the
            // rest.
            painter.setOpacity(1.0);
            painter.setBrush(colours.secondaryContainer);
            const QRectF badge(badge_->geometry());
            // Half the height as the radius gives fully round ends: a badge 28 px high gets 14.
            painter.drawRoundedRect(badge, badge.height() / 2, badge.height() / 2);
        }
    }

  private:
    QLabel* label(const QString& text, const QFont& font) {
        auto* label = new QLabel(text, this);
        label->setFont(font);
        // Keeps characters such as < in a translated text from being read as rich text.
        label->setTextFormat(Qt::PlainText);
        // Taps go to the row.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        return label;
    }

    QLabel* symbol_ = nullptr;
    QLabel* badge_ = nullptr;
};

// No chapter stands for the row that starts them all. A chapter added to the enum needs a case
// here, or it falls through to the empty name at the end.
QString rowName(std::optional<TutorialChapter> chapter) {
    if (!chapter) {
        return QStringLiteral("tutorialPickerAll");
    }
    switch (*chapter) {
    case TutorialChapter::settings:
        return QStringLiteral("tutorialPickerSettings");
    case TutorialChapter::events:
        return QStringLiteral("tutorialPickerEvents");
    case TutorialChapter::running:
        return QStringLiteral("tutorialPickerRunning");
    }
    return {};
}

} // namespace

TutorialStartDialog::TutorialStartDialog(const TutorialController& controller,
                                         const l10n::AppLocalizations& strings, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("tutorialStartDialog"));
    setWindowTitle(strings.tutorialPickerTitle());
    setFixedWidth(kWidth);
    const std::vector<TutorialChapter> available = availableChapters(controller.chapters());

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kDialogPadding, kDialogPadding, kDialogPadding, 12);
    column->setSpacing(10);
    auto* title = new QLabel(strings.tutorialPickerTitle(), this);
    title->setObjectName(QStringLiteral("tutorialPickerTitle"));
    title->setWordWrap(true);
    shell::setTextStyle(title, shell::TextStyle::headlineSmall);
    column->addWidget(title);
    column->addSpacing(6);

    // Capturing by reference holds because addRow is used only while the constructor runs; the
    // click handler below keeps its own copy of the chapters.
    const auto addRow = [&](std::optional<TutorialChapter> chapter, const QString& symbol,
                            const QString& name, const QString& hint,
                            std::vector<TutorialChapter> chapters, bool comingSoon) {
        auto* row = new ChapterOptionRow(
            symbol, name, hint, comingSoon ? strings.tutorialComingSoon() : QString(), this);
        row->setObjectName(rowName(chapter));
        if (row->badge()) {
            row->badge()->setObjectName(rowName(chapter) + QStringLiteral("Badge"));
        }
        // This test has to come before the connect, which moves chapters into the click handler
        // and leaves nothing dependable to test.
        row->setEnabled(!chapters.empty());
        connect(row, &QPushButton::clicked, this,
                [this, chapters = std::move(chapters)] { choose(chapters); });
        column->addWidget(row);
    };
    // Takes the available chapters as they are. Were there none, this row would be disabled too,
    // but without a badge.
    addRow(std::nullopt, QStringLiteral("\u25B6"), strings.tutorialPickerAll(),
           strings.tutorialPickerAllHint(), available, false);
    // With available = {settings}, the settings row starts {settings}, while the events and
    // running rows get an empty list and the badge.
    for (const TutorialChapter chapter : chapterOrder()) {
        const bool hasSteps =
            std::find(available.begin(), available.end(), chapter) != available.end();
        addRow(chapter, QString::number(chapterNumber(chapter)), chapterName(strings, chapter),
               chapterHint(strings, chapter),
               hasSteps ? std::vector<TutorialChapter>{chapter} : std::vector<TutorialChapter>{},
               !hasSteps);
    }

    auto* cancel = new QPushButton(strings.tutorialPickerCancel(), this);
    cancel->setObjectName(QStringLiteral("tutorialPickerCancel"));
    shell::setButtonKind(cancel, shell::ButtonKind::text);
    // Push buttons in a QDialog are auto-default, so without this Enter could press Cancel.
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* actions = new QHBoxLayout;
    actions->addStretch();
    actions->addWidget(cancel);
    column->addSpacing(4);
    column->addLayout(actions);
}

// The list must be stored before accept(), because the accepted handler reads chosen() while
// accept() is still running.
void TutorialStartDialog::choose(std::vector<TutorialChapter> chapters) {
    chosen_ = std::move(chapters);
    accept();
}

// The controller is used again after the wait, so it must outlive the open dialog; strings is read
// only while the dialog is built.
QCoro::Task<std::vector<TutorialChapter>>
showTutorialStartDialog(QWidget* context, const l10n::AppLocalizations& strings,
                        TutorialController& controller) {
    auto* dialog = new TutorialStartDialog(controller, strings, context);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Taken when a row is tapped: the dialog deletes itself once it closes.
    auto chosen = std::make_shared<std::vector<TutorialChapter>>();
    // Connected before the dialog is shown. It runs directly inside accept(), while the dialog
    // still exists to be read.
    QObject::connect(dialog, &QDialog::accepted, dialog,
                     [dialog, chosen] { *chosen = dialog->chosen(); });
    QCoro::Task<int> shown = shell::showDialog(dialog);
    const int result = co_await shown;
    // Either test alone ends without a start, so start() never gets an empty list.
    if (result != QDialog::Accepted || chosen->empty()) {
        co_return std::vector<TutorialChapter>{};
    }
    controller.start(*chosen);
    co_return *chosen;
}

} // namespace mivo::tutorial
