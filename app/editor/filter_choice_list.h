#pragma once

#include <QStringList>
#include <QWidget>
#include <functional>

class QCheckBox;
class QVBoxLayout;

namespace mivo::l10n {
class EditorLocalizations;
}

namespace mivo::editor {

// The filters the sharing screen offers: the ticked ones in their order, reordered by dragging a
// row's handle, then the others in catalogue order. "original" is always ticked. Every change
// hands the whole new list of ids to the callback.
class FilterChoiceList : public QWidget {
    Q_OBJECT

  public:
    FilterChoiceList(const QString& title, QStringList selected,
                     const l10n::EditorLocalizations& texts,
                     std::function<void(const QStringList&)> onChanged, QWidget* parent = nullptr);
    void setSelected(QStringList selected);
    const QStringList& selected() const { return selected_; }
    // The rows' ids top to bottom.
    QStringList rowIds() const;
    QWidget* row(const QString& id) const;
    QCheckBox* checkBox(const QString& id) const;
    QWidget* handle(const QString& id) const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void rebuild();
    void dropAt(const QString& id, QPoint inList);

    const l10n::EditorLocalizations& texts_;
    std::function<void(const QStringList&)> onChanged_;
    QStringList selected_;
    QStringList ticked_;
    QVBoxLayout* rows_;
    QList<QWidget*> rowWidgets_;
    QString dragged_;
};

} // namespace mivo::editor
