#pragma once

#include <QColor>
#include <QCoro/QCoroTask>
#include <QDialog>
#include <QWidget>
#include <optional>

class QLabel;
class QLineEdit;

namespace mivo::l10n {
class EditorLocalizations;
}

namespace mivo::editor {

// An opaque colour picker 300 px wide: a saturation and value area over a hue slider, the
// colour's RGB, HSV and HSL values and a hex entry. It follows every change.
class EditorColorPicker : public QWidget {
    Q_OBJECT

  public:
    explicit EditorColorPicker(QColor start, QWidget* parent = nullptr);
    QColor colour() const { return colour_; }
    void setColour(QColor colour);
    QWidget* area() const { return area_; }
    QWidget* hueSlider() const { return hue_; }
    QLineEdit* hexEntry() const { return hex_; }
    QString valuesText() const;

  signals:
    void colourChanged(QColor colour);

  private:
    void show(QColor colour, bool fromHex);

    QColor colour_;
    // Kept apart from the colour so that a grey does not lose the hue the operator chose.
    double hue_degrees_ = 0;
    QWidget* area_;
    QWidget* hue_;
    QLabel* rgb_;
    QLabel* hsv_;
    QLabel* hsl_;
    QLineEdit* hex_;
};

// The dialog round the picker: titled with the field's label, Cancel and Apply.
class EditorColorDialog : public QDialog {
    Q_OBJECT

  public:
    EditorColorDialog(const QString& title, QColor start, const l10n::EditorLocalizations& texts,
                      QWidget* parent = nullptr);
    EditorColorPicker* picker() const { return picker_; }

  private:
    EditorColorPicker* picker_;
};

// The colour chosen with Apply (the starting one when the picker was not moved), or none.
QCoro::Task<std::optional<QColor>> pickEditorColor(QWidget* context, QString title, QColor start,
                                                   const l10n::EditorLocalizations& texts);

} // namespace mivo::editor
