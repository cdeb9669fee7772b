#pragma once

#include <QAbstractButton>
#include <QString>
#include <QTextLayout>
#include <QVariantAnimation>
#include <QWidget>
#include <memory>
#include <vector>

// The parts the booth keyboard's dialog is drawn from: its keys, the rows that share their width
// among the keys by weight, and the value box with its own caret.
namespace mivo::shell {

// A tonal key with corners of radius 8 and no inner margin: a centred label (18 px, extra bold)
// or an icon glyph. A selected key (shift while it is on) takes the primary container colours.
class BoothKeyButton : public QAbstractButton {
    Q_OBJECT

  public:
    // iconPixels > 0 draws the label as an icon glyph of that size.
    BoothKeyButton(const QString& label, int iconPixels, QWidget* parent);

    void setSelected(bool selected);
    bool isSelected() const { return selected_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    int iconPixels_;
    bool selected_ = false;
};

// One row of keys. A key either takes a share of the row by weight (character keys) or a fixed
// width (command keys); a weighted key of weight 0 fills what the fixed keys leave (the space
// bar). Every key has 4 px of room on either side. Spacers are weighted slots without a key.
class BoothKeyRow : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kKeySide = 4;

    // topSpace and bottomSpace lie above and below the keys.
    BoothKeyRow(int topSpace, int bottomSpace, QWidget* parent);

    void addKey(BoothKeyButton* key, int weight, int keyHeight);
    void addFixedKey(BoothKeyButton* key, int width, int keyHeight);
    void addFillingKey(BoothKeyButton* key, int keyHeight);
    void addSpacer(int weight);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    struct Slot {
        BoothKeyButton* key; // nullptr for a spacer
        int weight;          // 0 with a fixed width; 0 without one fills
        int fixedWidth;      // 0 when weighted or filling
        int height;
    };
    void place();
    int keysHeight() const;

    int topSpace_;
    int bottomSpace_;
    std::vector<Slot> slots_;
};

// The value box: the displayed text, wrapped to the box's inner width, in the small headline
// style, with the caret (2 by 28, the primary colour) fading in and out over 80 ms. It grows
// with the text between its least and greatest height and scrolls to keep the caret in view.
class BoothValueBox : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kSideMargin = 18;
    static constexpr int kTopMargin = 14;

    BoothValueBox(int minimumHeight, int maximumHeight, int width, QWidget* parent);

    // Shows text with the caret before the code unit at cursorIndex.
    void display(const QString& text, int cursorIndex, bool caretVisible);
    // The caret position nearest to a point of the box (the scroll offset added), within the
    // displayed text.
    int cursorIndexForOffset(QPointF position) const;

    qreal scrollOffset() const { return scroll_; }
    qreal caretOpacity() const { return caretOpacity_; }

  signals:
    void tapped(QPointF position);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

  private:
    void relayout();
    qreal textTop() const;
    int innerHeight() const { return height() - 2 * kTopMargin; }

    const int minimumHeight_;
    const int maximumHeight_;
    QString text_;
    int cursorIndex_ = 0;
    std::unique_ptr<QTextLayout> layout_;
    qreal textHeight_ = 0;
    qreal scroll_ = 0;
    qreal caretOpacity_ = 1;
    bool caretShown_ = true;
    QVariantAnimation caretFade_;
};

} // namespace mivo::shell
