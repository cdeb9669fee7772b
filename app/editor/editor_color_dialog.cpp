/*
 * Lets the operator choose an opaque colour by touch or by hex code. A press or drag on either
 * painted surface, a typed code and setColour() all end in show(), which stores the colour,
 * rewrites the value labels, repaints the surfaces and emits colourChanged. The hue is kept beside
 * the colour as shared state: both surfaces paint from it, and the area also builds new colours
 * with it. The dialog wraps one picker, and pickEditorColor() awaits that dialog and reads the
 * picker's colour after Apply.
 */
#include "app/editor/editor_color_dialog.h"

#include "app/editor/editor_colors.h"
#include "app/editor/hex_color.h"
#include "app/l10n/editor_localizations.h"
#include "app/shell/navigator.h"
#include "app/shell/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

namespace mivo::editor {
namespace {

constexpr int kPickerWidth = 300;

// A surface that paints itself and hands every press and drag position to a callback.
class PaintedArea : public QWidget {
  public:
    using Paint = std::function<void(QPainter&, const QRectF&)>;
    using Touch = std::function<void(QPointF)>;
    PaintedArea(Paint paint, Touch touch, QWidget* parent)
        : QWidget(parent), paint_(std::move(paint)), touch_(std::move(touch)) {
        setCursor(Qt::CrossCursor);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, true);
        paint_(painter, QRectF(rect()));
    }
    // A press with any button counts, a move only with the left one held. Qt keeps sending moves
    // to the pressed widget after the pointer has left it, so positions outside the surface do
    // arrive and the callbacks clamp them.
    void mousePressEvent(QMouseEvent* event) override { touch_(event->position()); }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (event->buttons() & Qt::LeftButton) {
            touch_(event->position());
        }
    }

  private:
    Paint paint_;
    Touch touch_;
};

// The share of the length at which a position lies, held to 0..1: 75 of 300 gives 0.25, -20 gives
// 0 and 320 gives 1. A length of zero gives 0 instead of a division by zero.
double unitOf(double at, double length) {
    return length <= 0 ? 0 : std::clamp(at / length, 0.0, 1.0);
}

} // namespace

EditorColorPicker::EditorColorPicker(QColor start, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("editorColorPicker"));
    setFixedWidth(kPickerWidth);
    colour_ = start.toRgb();
    colour_.setAlpha(255);
    // Qt reports hue -1 for a grey, which would become -360 degrees here, so a grey start begins
    // at hue 0.
    hue_degrees_ = std::max(0.0, colour_.hsvHueF() * 360.0);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    area_ = new PaintedArea(
        [this](QPainter& p, const QRectF& r) {
            QLinearGradient across(r.topLeft(), r.topRight());
            across.setColorAt(0, Qt::white);
            across.setColorAt(1, QColor::fromHsvF(float(hue_degrees_ / 360.0), 1, 1));
            p.fillRect(r, across);
            // The second gradient lies over the first and darkens it downwards, so value falls
            // from 1 at the top to 0 at the bottom while saturation grows to the right.
            QLinearGradient down(r.topLeft(), r.bottomLeft());
            down.setColorAt(0, QColor(0, 0, 0, 0));
            down.setColorAt(1, Qt::black);
            p.fillRect(r, down);
            // The inverse of the touch mapping below: saturation 0.5 and value 0.75 on the 300 by
            // 200 area put the marker at (150, 50).
            const QPointF at(r.left() + colour_.hsvSaturationF() * r.width(),
                             r.top() + (1 - colour_.valueF()) * r.height());
            p.setPen(QPen(Qt::white, 2));
            p.drawEllipse(at, 7, 7);
            p.setPen(QPen(QColor(0, 0, 0, 120), 1));
            p.drawEllipse(at, 8.5, 8.5);
        },
        [this](QPointF at) {
            const double s = unitOf(at.x(), area_->width());
            const double v = 1 - unitOf(at.y(), area_->height());
            // The kept hue goes in, not the colour's own, so a drag through the grey edge or the
            // black bottom and back returns to the same hue.
            show(QColor::fromHsvF(float(hue_degrees_ / 360.0), float(s), float(v)), false);
        },
        this);
    area_->setObjectName(QStringLiteral("colorArea"));
    area_->setFixedSize(kPickerWidth, 200);
    column->addWidget(area_);

    hue_ = new PaintedArea(
        [this](QPainter& p, const QRectF& r) {
            QLinearGradient hues(r.topLeft(), r.topRight());
            // Seven stops 60 degrees apart; i % 6 makes the last one hue 0 again, so the strip
            // begins and ends in red.
            for (int i = 0; i <= 6; ++i) {
                hues.setColorAt(i / 6.0, QColor::fromHsvF(float(i % 6) / 6.0f, 1, 1));
            }
            p.setPen(Qt::NoPen);
            p.setBrush(hues);
            p.drawRoundedRect(r.adjusted(0, 4, 0, -4), 6, 6);
            const double x = r.left() + hue_degrees_ / 360.0 * r.width();
            p.setPen(QPen(Qt::white, 3));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(x - 4, r.top() + 1, 8, r.height() - 2), 3, 3);
        },
        [this](QPointF at) {
            // The right end would give 360 degrees, the same red as 0, and show() would read it
            // back as 0 and throw the handle to the left end. The cap at 359 prevents that.
            hue_degrees_ = std::min(359.0, unitOf(at.x(), hue_->width()) * 360.0);
            // On a grey this leaves the colour as it is, since its saturation is 0; just the kept
            // hue and the area's gradient change.
            show(QColor::fromHsvF(float(hue_degrees_ / 360.0), colour_.hsvSaturationF(),
                                  colour_.valueF()),
                 false);
        },
        this);
    hue_->setObjectName(QStringLiteral("hueSlider"));
    hue_->setFixedSize(kPickerWidth, 24);
    column->addWidget(hue_);

    auto* values = new QHBoxLayout;
    values->setSpacing(8);
    for (QLabel** label : {&rgb_, &hsv_, &hsl_}) {
        *label = new QLabel(this);
        (*label)->setFont(shell::themeFont(12));
        (*label)->setAlignment(Qt::AlignCenter);
        values->addWidget(*label, 1);
    }
    column->addLayout(values);

    hex_ = new QLineEdit(this);
    hex_->setObjectName(QStringLiteral("colorHexEntry"));
    hex_->setMaxLength(7);
    hex_->setMinimumHeight(40);
    column->addWidget(hex_);
    // textEdited fires for typing but not for setText(), so the text written by show() does not
    // come back here as input. Text that yields no valid colour changes nothing.
    connect(hex_, &QLineEdit::textEdited, this, [this](const QString& text) {
        const QColor typed = hexColor(text, QColor());
        if (typed.isValid()) {
            show(typed, true);
        }
    });
    // Must come last: show() writes to the labels, the hex entry and both surfaces.
    show(colour_, false);
}

void EditorColorPicker::setColour(QColor colour) {
    show(colour, false);
}

void EditorColorPicker::show(QColor colour, bool fromHex) {
    colour_ = colour.toRgb();
    colour_.setAlpha(255);
    // Greys, black and white have no hue of their own, so they leave the last one in place.
    if (colour_.hsvHueF() >= 0 && colour_.hsvSaturationF() > 0) {
        hue_degrees_ = colour_.hsvHueF() * 360.0;
    }
    const QColor hsv = colour_.toHsv();
    const QColor hsl = colour_.toHsl();
    rgb_->setText(QStringLiteral("RGB\n%1, %2, %3")
                      .arg(colour_.red())
                      .arg(colour_.green())
                      .arg(colour_.blue()));
    hsv_->setText(QStringLiteral("HSV\n%1°, %2 %, %3 %")
                      .arg(std::max(0, hsv.hsvHue()))
                      .arg(qRound(hsv.hsvSaturationF() * 100))
                      .arg(qRound(hsv.valueF() * 100)));
    hsl_->setText(QStringLiteral("HSL\n%1°, %2 %, %3 %")
                      .arg(std::max(0, hsl.hslHue()))
                      .arg(qRound(hsl.hslSaturationF() * 100))
                      .arg(qRound(hsl.lightnessF() * 100)));
    // While the operator types a code the entry is left alone; rewriting it would move the cursor
    // and change the letters' case under their hands.
    if (!fromHex) {
        hex_->setText(colorToHex(colour_));
    }
    area_->update();
    hue_->update();
    // Emitted on each call, even for an unchanged colour and from setColour(). A listener that
    // answers with setColour() on the same picker would recurse without end.
    emit colourChanged(colour_);
}

QString EditorColorPicker::valuesText() const {
    return rgb_->text() + QLatin1Char('\n') + hsv_->text() + QLatin1Char('\n') + hsl_->text();
}

EditorColorDialog::EditorColorDialog(const QString& title, QColor start,
                                     const l10n::EditorLocalizations& texts, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("editorColorDialog"));
    setWindowTitle(title);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 20);
    column->setSpacing(16);
    auto* heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("colorDialogTitle"));
    heading->setFont(shell::themeFont(22, QFont::Bold));
    column->addWidget(heading);
    picker_ = new EditorColorPicker(start, this);
    column->addWidget(picker_);
    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addStretch();
    auto* cancel = new QPushButton(texts.editorCancel(), this);
    cancel->setObjectName(QStringLiteral("editorCancel"));
    // Auto-default is off for both buttons, so that Enter in the hex entry does not press one of
    // them.
    cancel->setAutoDefault(false);
    shell::setButtonKind(cancel, shell::ButtonKind::text);
    auto* apply = new QPushButton(texts.editorApply(), this);
    apply->setObjectName(QStringLiteral("editorApply"));
    apply->setAutoDefault(false);
    shell::setButtonKind(apply, shell::ButtonKind::filled);
    actions->addWidget(cancel);
    actions->addWidget(apply);
    column->addLayout(actions);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(apply, &QPushButton::clicked, this, &QDialog::accept);
}

QCoro::Task<std::optional<QColor>> pickEditorColor(QWidget* context, QString title, QColor start,
                                                   const l10n::EditorLocalizations& texts) {
    // The guarded pointer turns null if the dialog is destroyed, for instance with its parent,
    // while the coroutine waits. The texts are read here, before the first suspension, and not
    // afterwards.
    QPointer<EditorColorDialog> dialog = new EditorColorDialog(title, start, texts, context);
    QCoro::Task<int> shown = shell::showDialog(dialog);
    const int result = co_await shown;
    if (!dialog) {
        co_return std::nullopt;
    }
    // The colour is copied out before the dialog is scheduled for deletion.
    std::optional<QColor> chosen = result == QDialog::Accepted
                                       ? std::optional<QColor>(dialog->picker()->colour())
                                       : std::nullopt;
    dialog->deleteLater();
    co_return chosen;
}

} // namespace mivo::editor
