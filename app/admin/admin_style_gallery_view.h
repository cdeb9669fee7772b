#pragma once

#include "app/admin/public_prompt_catalog.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace mivo::admin {

class AdminStyleGallery;
class AdminSpinner;

// The grid's column count for its width: 3 from 1100 pixels, 2 from 700, else 1.
int publicStyleGridColumns(int width);

// Cards in columns by the width, 14 pixels apart both ways, every cell 1.28 times as wide as
// high; as high as its rows need (it does not scroll itself).
class AdminStyleGrid : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kGap = 14;
    static constexpr double kCellAspect = 1.28;

    explicit AdminStyleGrid(std::vector<QWidget*> cards, QWidget* parent = nullptr);

    int columns() const { return publicStyleGridColumns(width()); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, 0}; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    QSize cellSize(int width) const;

    std::vector<QWidget*> cards_;
};

// The style gallery view, in its section: the intro, the search field (the system's own text
// input), the category chips while a catalogue is loaded, then the progress ring, the error with
// Retry, "No style matches your search." or the grid of cards. Laid out again whenever the
// gallery or the library changed. Names: "adminStyleGallerySection", "adminStyleSearch",
// "adminStyleChip:" + category id ("adminStyleChip:" alone for All), "adminStyleGalleryLoading",
// "adminStyleGalleryError", "adminStyleGalleryRetry", "adminNoStylesMatch", "adminStyleGrid" with
// one "adminStyleCard:<id>" per style ("adminStyleCardName", "adminStyleOwnedBadge",
// "adminStyleCardCategories", pictures "adminStyleBefore" and "adminStyleAfter").
class AdminStyleGalleryView : public QWidget {
    Q_OBJECT

  public:
    explicit AdminStyleGalleryView(AdminStyleGallery& gallery, QWidget* parent = nullptr);

  private:
    void render();
    QWidget* card(const PublicPromptStyle& style);

    AdminStyleGallery& gallery_;
    QVBoxLayout* dynamic_ = nullptr;
    QPointer<QWidget> shown_;
};

// Before and after side by side, each with its label in the lower left corner; decoded at the
// width (0: full size). Named "adminStyleBefore" and "adminStyleAfter".
QWidget* publicStyleComparison(const PublicPromptStyle& style, AdminStyleGallery& gallery,
                               int cacheWidth, QWidget* parent = nullptr);

// The style's detail, 900 wide and scrollable: the pictures 340 high at full size, the category
// line, the prompt (selectable), Close and the add button, which imports and keeps the dialog
// open. Named "adminStyleDetailDialog" with "adminStyleDetailClose", "adminStyleDetailAdd",
// "adminStyleDetailPrompt", "adminStyleDetailCategories" and the ring "adminStyleDetailImporting".
class AdminStyleDetailDialog : public QDialog {
    Q_OBJECT

  public:
    AdminStyleDetailDialog(AdminStyleGallery& gallery, PublicPromptStyle style, QWidget* parent);

    bool importing() const { return importing_; }

  private:
    void add();
    void render();

    AdminStyleGallery& gallery_;
    PublicPromptStyle style_;
    bool importing_ = false;
    QPushButton* close_ = nullptr;
    QPushButton* add_ = nullptr;
    AdminSpinner* spinner_ = nullptr;
};

void showPublicStyleDetail(QWidget* context, AdminStyleGallery& gallery, PublicPromptStyle style);

} // namespace mivo::admin
