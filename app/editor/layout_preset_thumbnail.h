#pragma once

#include "app/design/layout_preset.h"

#include <QSizeF>
#include <QWidget>

namespace mivo::editor {

// A preset's cells at a page size, drawn into the widget: the whole outline as a hairline in
// black at 38 %, each cell scaled down, inset by a pixel, filled light blue and outlined the
// same.
class LayoutPresetThumbnail : public QWidget {
    Q_OBJECT

  public:
    LayoutPresetThumbnail(design::LayoutPreset preset, QSizeF pageSize, QWidget* parent = nullptr);

    void setPreset(design::LayoutPreset preset, QSizeF pageSize);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    design::LayoutPreset preset_;
    QSizeF pageSize_;
};

} // namespace mivo::editor
