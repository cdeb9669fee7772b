#pragma once

namespace mivo::tutorial {

// The parts of the tour, in the order in which they are listed and started together.
enum class TutorialChapter {
    settings,
    events,
    running,
};

// Application events that screens report to the tour.
enum class TutorialSignal {
    // The admin console, after the operator refreshed the hardware status.
    hardwareRefreshed,
    // The admin console, after a camera connect whose camera status says connected.
    cameraConnected,
    // The admin console, after any other camera connect outcome.
    cameraConnectFailed,
    // The admin console, after a camera-driver switch that succeeded.
    cameraDriverSwitched,
    // The admin console, after the live preview started or the camera reports it on.
    previewStarted,
    // The admin console, after a test capture delivered a photo.
    testPhotoTaken,
    // The admin console, after a test print was submitted.
    testPrintSent,
    // The layout editor, through the tour host, when an element gets selected.
    layoutElementSelected,
    // The guest screen, when a session begins with the camera preview ready.
    guestSessionStarted,
    // The guest screen, when a session or a capture cannot go on for want of a camera.
    guestCameraMissing,
    // The guest screen, when a session's result is shown.
    guestResultShown,
};

// The elements a step can point at, each marked by a TutorialAnchor on its screen. Nothing
// depends on their order.
enum class TutorialTarget {
    // Admin console frame.
    sidebarEvents,
    sidebarSettings,
    newEventButton,
    eventList,
    // New-event dialog.
    newEventNameField,
    newEventCreate,
    // Event detail.
    eventTabBar,
    eventTabScreens,
    eventTabTemplates,
    eventTabGallery,
    startEventButton,
    eventName,
    eventLanguage,
    eventNumbers,
    eventSwitches,
    // Screen designer.
    screenTabs,
    screenAddElements,
    screenCanvas,
    screenInspector,
    // Layout editor.
    layoutList,
    layoutAdd,
    layoutActions,
    layoutToolbar,
    layoutCanvas,
    layoutSidePanel,
    // Event gallery.
    galleryGrid,
    // Settings tab bar.
    settingsTabBar,
    settingsTabSecurity,
    settingsTabAiStyles,
    settingsTabOther,
    // Hardware.
    hwPreviewPanel,
    hwStatusSection,
    hwRefresh,
    hwConnectCamera,
    hwResetCameraUsb,
    hwStartPreview,
    hwTestPhoto,
    hwTestPrint,
    hwMirror,
    hwCameraDriver,
    hwPrinterSection,
    // Security.
    securityPin,
    securityUnattended,
    // AI styles.
    aiStylesAdd,
    aiStyleGallery,
    // Other settings.
    languagePicker,
    guideCard,
    // Guest screen (the QR code and its close button in the QR dialog, the last in the operator
    // menu).
    guestStartButton,
    guestResultPreview,
    guestQrButton,
    guestQrCode,
    guestQrClose,
    guestPrintButton,
    guestDoneButton,
    guestOperatorMenu,
    guestOperatorOpenAdmin,
};

} // namespace mivo::tutorial
