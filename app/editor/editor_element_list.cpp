/*
 * Turns the host's inputs into a section of clickable rows. Each setInputs() stores the new inputs
 * and rebuilds: the old children are cleared, then come either one label with the empty text or a
 * row per entry with dividers between. A click runs the row's callback, which hands the id and the
 * extend state to the host's onSelect. Rows paint from their own copy of an entry, so a changed
 * label or selection shows through a rebuild.
 */
#include "app/editor/editor_element_list.h"

#include "app/editor/extend_selection.h"
#include "app/shell/theme.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace mivo::editor {
namespace {

constexpr int kRowHeight = 56;
constexpr int kListIconPixels = 24;
constexpr int kRowPadding = 12;

// One dense row; it paints itself so that the selected mark covers the whole row.
class ElementRow : public QWidget {
  public:
    ElementRow(const EditorElementEntry& entry, bool selected, std::function<void()> tapped,
               QWidget* parent)
        : QWidget(parent), entry_(entry), selected_(selected), tapped_(std::move(tapped)) {
        setObjectName(QStringLiteral("editorElement:") + entry.id);
        setMinimumHeight(kRowHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setAccessibleName(entry.label);
        setAccessibleDescription(entry.subtitle.value_or(QString()));
    }

    QSize sizeHint() const override { return QSize(240, kRowHeight); }

  protected:
    void paintEvent(QPaintEvent*) override {
        const shell::ThemeColors& colors = shell::themeColors();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, true);
        if (selected_) {
            QPainterPath mark;
            mark.addRoundedRect(QRectF(rect()).adjusted(0, 2, 0, -2), 12, 12);
            painter.fillPath(mark, colors.primaryContainer);
        }
        const QColor ink = selected_ ? colors.onPrimaryContainer : colors.onSurface;
        const QRect iconBox(kRowPadding, (height() - kListIconPixels) / 2, kListIconPixels,
                            kListIconPixels);
        entry_.icon.paint(&painter, iconBox);
        // QRect::right() is the last pixel inside, hence the + 1. The icon covers x 12 to 35, so
        // the text starts at 36 + 12 + 4 = 52.
        const int textLeft = iconBox.right() + 1 + kRowPadding + 4;
        const QRect textBox(textLeft, 0, width() - textLeft - kRowPadding, height());
        painter.setPen(ink);
        const QFont labelFont = shell::themeFont(15, selected_ ? QFont::Bold : QFont::DemiBold);
        if (!entry_.subtitle) {
            painter.setFont(labelFont);
            painter.drawText(
                textBox, Qt::AlignVCenter | Qt::AlignLeft,
                QFontMetrics(labelFont).elidedText(entry_.label, Qt::ElideRight, textBox.width()));
            return;
        }
        // In a row 56 high the label's box runs from y 8 to 29 and the subtitle's starts at 29.
        // With the label aligned to the bottom and the subtitle to the top, the two lines meet at
        // the middle.
        const QRect top(textBox.left(), textBox.top() + 8, textBox.width(),
                        textBox.height() / 2 - 6);
        const QRect bottom(textBox.left(), textBox.center().y() + 2, textBox.width(),
                           textBox.height() / 2 - 8);
        painter.setFont(labelFont);
        painter.drawText(
            top, Qt::AlignBottom | Qt::AlignLeft,
            QFontMetrics(labelFont).elidedText(entry_.label, Qt::ElideRight, top.width()));
        const QFont subtitleFont = shell::themeFont(13);
        painter.setFont(subtitleFont);
        painter.setPen(selected_ ? colors.onPrimaryContainer : colors.onSurfaceVariant);
        painter.drawText(bottom, Qt::AlignTop | Qt::AlignLeft,
                         QFontMetrics(subtitleFont)
                             .elidedText(*entry_.subtitle, Qt::ElideRight, bottom.width()));
    }

    // QWidget ignores a press by default and passes it to the parent. Accepting it makes this row
    // the receiver of the release that follows.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // A release outside the row does not count, so the operator can slide off to cancel a tap.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
            tapped_) {
            // The callback may lead to setInputs() and so to this row's removal, so no member is
            // touched after the call.
            tapped_();
        }
    }

  private:
    EditorElementEntry entry_;
    bool selected_;
    std::function<void()> tapped_;
};

// The thin line between two rows.
class Divider : public QWidget {
  public:
    explicit Divider(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("editorElementDivider"));
        setFixedHeight(1);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), shell::themeColors().outlineVariant);
    }
};

} // namespace

// The base class is initialised before the members, so the title is read before inputs is moved
// from.
EditorElementList::EditorElementList(Inputs inputs, QWidget* parent)
    : EditorSection(inputs.title, parent), inputs_(std::move(inputs)) {
    rebuild();
}

void EditorElementList::setInputs(Inputs inputs) {
    inputs_ = std::move(inputs);
    rebuild();
}

void EditorElementList::rebuild() {
    setTitle(inputs_.title);
    clearChildren();
    if (inputs_.entries.empty()) {
        auto* empty = new QLabel(inputs_.emptyText, this);
        empty->setObjectName(QStringLiteral("editorElementListEmpty"));
        empty->setWordWrap(true);
        empty->setFont(shell::textStyleFont(shell::TextStyle::bodyLarge));
        addChild(empty);
        return;
    }
    for (std::size_t i = 0; i < inputs_.entries.size(); ++i) {
        const EditorElementEntry& entry = inputs_.entries[i];
        if (i > 0) {
            addChild(new Divider(this));
        }
        const QString id = entry.id;
        addChild(new ElementRow(
            entry, inputs_.selectedIds.contains(id),
            [this, id] {
                // The host rebuilds this list from inside the callback.
                const auto onSelect = inputs_.onSelect;
                // The local copy keeps the function alive while setInputs() overwrites
                // inputs_.onSelect during the call. The modifier keys are read at the moment of
                // the release.
                if (onSelect) {
                    onSelect(id, extendSelectionPressed());
                }
            },
            this));
    }
}

} // namespace mivo::editor
