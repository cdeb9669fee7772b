#pragma once

#include <QVariantAnimation>
#include <QWidget>

class QGraphicsOpacityEffect;
class QLabel;

namespace mivo::l10n {
class EditorLocalizations;
}

namespace mivo::editor {

// The cover an editor shows while another device holds the section's edit lease: the child
// fades to 55 % over 150 ms and takes no pointer input, and a card with "readOnlyNotice" in bold
// sits centred at the notice top (the card lets the pointer through, onto the cover).
class EditorReadOnly : public QWidget {
    Q_OBJECT

  public:
    EditorReadOnly(QWidget* child, int noticeTop, const l10n::EditorLocalizations& texts,
                   QWidget* parent = nullptr);

    void setReadOnly(bool readOnly);
    bool readOnly() const { return readOnly_; }
    QWidget* child() const { return child_; }
    QWidget* notice() const;
    // The child's opacity now, 1 when not read-only.
    double childOpacity() const;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    class Cover;

    void place();

    QWidget* child_;
    int noticeTop_;
    bool readOnly_ = false;
    QGraphicsOpacityEffect* fade_;
    QVariantAnimation animation_;
    Cover* cover_;
    QLabel* notice_;
};

} // namespace mivo::editor
