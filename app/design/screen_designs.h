#pragma once

#include "app/design/screen_design_parts.h"

#include <vector>

// The guest screens of an event as a design lays them out. Display modes and
// fits are plain texts: the guest screens know "fill", "cover",
// "cropped_match" (shown like "cover"), "letterbox" and "contain" (both fitted
// inside the box) and treat any other text as their own default.
namespace mivo::design {

struct ScreenCanvas {
    double width = 1920;
    double height = 1080;
};

struct WelcomeScreenDesign {
    BackgroundDesign background;
    bool showLivePreview = true;
    ScreenBox livePreviewBox;
    ScreenButtonDesign startButton;
    ScreenButtonDesign galleryButton;
    LayoutPickerDesign layoutPicker;
    std::vector<ScreenCustomElement> elements;
};

// The AI style choice.
struct PromptChoiceScreenDesign {
    BackgroundDesign background;
    LayoutPickerDesign promptPicker;
    ScreenButtonDesign continueButton;
    std::vector<ScreenCustomElement> elements;
};

struct RecordingScreenDesign {
    BackgroundDesign background;
    bool showLivePreview = true;
    ScreenBox livePreviewBox;
    bool showOverlayGraphics = false;
    OverlayDesign overlay;
    CountdownDisplayDesign countdownDisplay;
    std::vector<ScreenCustomElement> elements;
};

struct TechnicalPauseScreenDesign {
    BackgroundDesign background;
    std::vector<ScreenCustomElement> elements;
};

struct SharingScreenDesign {
    BackgroundDesign background;
    ScreenBox resultPreviewBox;
    QString resultPreviewMode = QStringLiteral("letterbox");
    RecentPhotoStripDesign recentStrip;
    FilterStripDesign filterStrip;
    std::vector<ScreenButtonDesign> buttons;
    std::vector<ScreenCustomElement> elements;
};

// Payment after the session.
struct PaymentScreenDesign {
    BackgroundDesign background;
    ScreenBox resultPreviewBox;
    QString resultPreviewMode = QStringLiteral("letterbox");
    std::vector<ScreenButtonDesign> buttons;
    std::vector<ScreenCustomElement> elements;
};

// Payment before the session, beside the live preview.
struct PrepaymentScreenDesign {
    BackgroundDesign background;
    bool showLivePreview = true;
    ScreenBox livePreviewBox;
    ScreenBox orderPanelBox;
    std::vector<ScreenCustomElement> elements;
};

} // namespace mivo::design
