/*
 * Lays out a label, a rounded box with an icon and a line edit, and a check message below, and
 * lets the booth's keyboard do the editing. The owner pushes label, text and check message in
 * through the setters. A left click or tap on the box or the text is caught by the event filter,
 * which starts edit(); changes made there go out through onChanged_, while the Return key in the
 * line edit emits submitted.
 */
#include "app/root/login_auth_field.h"

#include "app/shell/booth_keyboard.h"
#include "app/shell/rounded_fill.h"
#include "app/shell/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace mivo::root {

namespace {

constexpr int kBoxHeight = 56;
constexpr int kBadgeSize = 40;
constexpr int kIconSize = 22;
constexpr int kLabelPixels = 15;
constexpr int kTextPixels = 18;
constexpr int kCheckPixels = 14;

// The round badge the field's icon sits on.
class IconBadge : public QWidget {
  public:
    IconBadge(LoginIcon icon, QWidget* parent) : QWidget(parent), icon_(icon) {
        setFixedSize(kBadgeSize, kBadgeSize);
        // A press on the badge goes through to the box beneath it, whose events the field filters;
        // otherwise the icon would be a dead spot.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        const shell::ThemeColors& colours = shell::themeColors();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colours.primaryContainer);
        painter.drawEllipse(rect());
        // Centres the icon: (40 - 22) / 2 leaves 9 pixels on each side.
        const double inset = (kBadgeSize - kIconSize) / 2.0;
        paintLoginIcon(painter, icon_, QRectF(inset, inset, kIconSize, kIconSize),
                       colours.onPrimaryContainer);
    }

  private:
    LoginIcon icon_;
};

// The filled, rounded box around badge and text.
class FieldBox : public QWidget {
  public:
    using QWidget::QWidget;

  protected:
    void paintEvent(QPaintEvent*) override {
        shell::fillRounded(*this, shell::themeColors().surfaceContainerHighest, 18);
    }
};

} // namespace

LoginAuthField::LoginAuthField(const QString& objectName, Kind kind, LoginIcon icon,
                               shell::BoothKeyboardEnvironment keyboard, QWidget* parent)
    : QWidget(parent), kind_(kind), keyboard_(keyboard) {
    const shell::ThemeColors& colours = shell::themeColors();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    label_ = new QLabel(this);
    label_->setFont(shell::themeFont(kLabelPixels, QFont::DemiBold));
    QPalette labelPalette = label_->palette();
    labelPalette.setColor(QPalette::WindowText, colours.onSurfaceVariant);
    label_->setPalette(labelPalette);
    column->addWidget(label_);

    box_ = new FieldBox(this);
    box_->setFixedHeight(kBoxHeight);
    box_->setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(box_);
    row->setContentsMargins(12, 0, 16, 0);
    row->setSpacing(12);
    row->addWidget(new IconBadge(icon, box_));
    edit_ = new QLineEdit(box_);
    edit_->setObjectName(objectName);
    edit_->setFrame(false);
    edit_->setFont(shell::themeFont(kTextPixels));
    // Lets the box's rounded fill show through behind the text.
    edit_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    edit_->setEchoMode(kind == Kind::password ? QLineEdit::Password : QLineEdit::Normal);
    // What a platform's autofill would offer, where there is one.
    edit_->setProperty("autofillHint",
                       kind == Kind::email ? QStringLiteral("email") : QStringLiteral("password"));
    shell::boothTextInputType(edit_);
    // The stretch gives the text all the width that the badge, the margins and the spacing leave.
    row->addWidget(edit_, 1);
    column->addWidget(box_);

    check_ = new QLabel(this);
    check_->setObjectName(objectName + QStringLiteral("Check"));
    check_->setWordWrap(true);
    check_->setFont(shell::themeFont(kCheckPixels));
    QPalette checkPalette = check_->palette();
    checkPalette.setColor(QPalette::WindowText, colours.error);
    check_->setPalette(checkPalette);
    // At most two lines of the message.
    check_->setMaximumHeight(2 * check_->fontMetrics().lineSpacing());
    // A hidden label takes no room in the column, so the field grows only while there is a
    // message.
    check_->hide();
    column->addWidget(check_);

    // The release goes to the widget under the pointer: the line edit over the text, the box over
    // its margins and the badge. Both are filtered so that the whole box reacts.
    box_->installEventFilter(this);
    edit_->installEventFilter(this);
    connect(edit_, &QLineEdit::returnPressed, this, &LoginAuthField::submitted);
}

void LoginAuthField::setLabel(const QString& label) {
    label_->setText(label);
}

void LoginAuthField::setText(const QString& text) {
    // Setting an equal text again would still move the cursor to the end and clear the selection
    // and the undo history, so an owner may push the same value repeatedly.
    if (edit_->text() != text) {
        edit_->setText(text);
    }
}

// None clears and hides the message. An empty string is still a message, so the label is shown
// without text.
void LoginAuthField::setCheck(const std::optional<QString>& message) {
    check_->setText(message.value_or(QString()));
    check_->setVisible(message.has_value());
}

QCoro::Task<> LoginAuthField::edit() {
    // The keyboard is modal (its scrim takes every touch outside it), so no second one opens
    // over this field while the first is up.
    shell::BoothFieldEditOptions options;
    if (kind_ == Kind::email) {
        options.keyboardType = Qt::ImhEmailCharactersOnly;
    }
    options.obscureText = kind_ == Kind::password;
    // The callback is looked up at each change, so one set or replaced while the keyboard is open
    // is used from then on, and having none is allowed.
    options.onChanged = [this](const QString& text) {
        if (onChanged_) {
            onChanged_(text);
        }
    };
    // The label is read when the keyboard opens; a later setLabel does not alter the text passed
    // here.
    auto editing = shell::editControllerWithBoothKeyboard(this, keyboard_, edit_, label_->text(),
                                                          std::move(options));
    co_await editing;
}

bool LoginAuthField::eventFilter(QObject* watched, QEvent* event) {
    // Only a left release on an enabled field counts; other events take their usual way.
    if ((watched == box_ || watched == edit_) && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && isEnabled()) {
        // The task is not awaited: QCoro starts it at once and it runs on by itself after this
        // filter has returned. Returning true then keeps the release from the watched widget.
        edit();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace mivo::root
