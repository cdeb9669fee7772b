/*
 * Flattens a typed screen design into plain JSON and moves golden files between disk and memory.
 * The view of a whole config descends screen by screen; file-local helpers render the pieces that
 * screens share, while boxes and buttons go through the public typedView overloads, so a piece has
 * the same shape wherever it sits. The golden file functions are independent of the views: they
 * deal in raw bytes and report an unopenable file by throwing. Nothing is remembered between
 * calls, and the write switch is read from the environment each time.
 */
#include "app/design/screen_design_test_support.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace mivo::design::testing {
namespace {

// The QString fields of the views all pass through here, so text is converted in one way and two
// views differ only where the texts do.
Json text(const QString& value) {
    return json::text(value);
}

// Shared by custom elements, buttons and the countdown; a field left out here would go uncompared
// in all three.
Json style(const ScreenTextStyle& s) {
    return {{"backgroundColor", text(s.backgroundColor)},
            {"backgroundOpacity", s.backgroundOpacity},
            {"textColor", text(s.textColor)},
            {"fontSize", s.fontSize},
            {"fontWeight", s.fontWeight},
            {"borderRadius", s.borderRadius}};
}

Json background(const BackgroundDesign& b) {
    return {{"type", text(b.type)},
            {"color", text(b.color)},
            {"url", text(b.url)},
            {"assetId", text(b.assetId)},
            {"fit", text(b.fit)}};
}

// List order is kept, so the same elements in another order compare as different.
Json elements(const std::vector<ScreenCustomElement>& list) {
    // Starting from an explicit array makes an empty list show as [], where a default-constructed
    // Json would be null.
    Json out = Json::array();
    for (const ScreenCustomElement& e : list) {
        // The outer braces hold only key-value pairs, which the JSON library reads as one object;
        // it is appended as a single array entry.
        out.push_back({{"id", text(e.id)},
                       {"type", text(e.type)},
                       {"label", text(e.label)},
                       {"text", text(e.text)},
                       {"url", text(e.url)},
                       {"assetId", text(e.assetId)},
                       {"box", typedView(e.box)},
                       {"style", style(e.style)},
                       {"fit", text(e.fit)},
                       {"opacity", e.opacity},
                       {"hidden", e.hidden}});
    }
    return out;
}

// The typedView overload is picked by the button type, so a button in a list looks exactly like a
// single one such as the welcome screen's startButton.
Json buttons(const std::vector<ScreenButtonDesign>& list) {
    Json out = Json::array();
    for (const ScreenButtonDesign& b : list) {
        out.push_back(typedView(b));
    }
    return out;
}

// Serves both the welcome screen's layoutPicker and the prompt choice's promptPicker, which are
// the same type.
Json picker(const LayoutPickerDesign& p) {
    return {{"box", typedView(p.box)},
            {"direction", text(p.direction)},
            {"spacing", p.spacing},
            {"selectedColor", text(p.selectedColor)},
            {"nameColor", text(p.nameColor)},
            {"label", text(p.label)},
            {"hidden", p.hidden}};
}

// For plain string lists such as filterIds; an empty list stays an empty array here too.
Json texts(const QStringList& list) {
    Json out = Json::array();
    for (const QString& t : list) {
        out.push_back(text(t));
    }
    return out;
}

} // namespace

// A box nests under its owner's key, so a moved start button shows up at welcome, startButton,
// box, x rather than as an anonymous number.
Json typedView(const ScreenBox& box) {
    return {{"x", box.x}, {"y", box.y},           {"w", box.w},
            {"h", box.h}, {"zIndex", box.zIndex}, {"rotation", box.rotation}};
}

Json typedView(const ScreenButtonDesign& b) {
    return {{"id", text(b.id)},
            {"text", text(b.text)},
            {"action", text(b.action)},
            {"box", typedView(b.box)},
            {"style", style(b.style)},
            {"imageUrl", text(b.imageUrl)},
            {"imageAssetId", text(b.imageAssetId)},
            {"hidden", b.hidden},
            {"icon", text(b.icon)},
            {"iconOnly", b.iconOnly}};
}

// The fields are listed by hand: one added to a design record takes part in comparisons only once
// it is added here or in the helper for its type. Until then two designs that differ in it still
// look equal.
Json typedView(const ScreenDesignConfig& c) {
    const WelcomeScreenDesign& w = c.welcome();
    const PromptChoiceScreenDesign& pc = c.promptChoice();
    const RecordingScreenDesign& r = c.recording();
    const SharingScreenDesign& s = c.sharing();
    const PaymentScreenDesign& p = c.payment();
    const PrepaymentScreenDesign& pp = c.prepayment();
    const CountdownDisplayDesign& countdown = r.countdownDisplay;
    // Each screen gets its own key, so equally named fields such as background or elements stay
    // apart. A canvas left at its defaults gives width 1920 and height 1080 under "canvas".
    return {
        {"canvas", {{"width", c.canvas().width}, {"height", c.canvas().height}}},
        {"welcome",
         {{"background", background(w.background)},
          {"showLivePreview", w.showLivePreview},
          {"livePreviewBox", typedView(w.livePreviewBox)},
          {"startButton", typedView(w.startButton)},
          {"galleryButton", typedView(w.galleryButton)},
          {"layoutPicker", picker(w.layoutPicker)},
          {"elements", elements(w.elements)}}},
        {"promptChoice",
         {{"background", background(pc.background)},
          {"promptPicker", picker(pc.promptPicker)},
          {"continueButton", typedView(pc.continueButton)},
          {"elements", elements(pc.elements)}}},
        {"recording",
         {{"background", background(r.background)},
          {"showLivePreview", r.showLivePreview},
          {"livePreviewBox", typedView(r.livePreviewBox)},
          {"showOverlayGraphics", r.showOverlayGraphics},
          {"overlay",
           {{"url", text(r.overlay.url)},
            {"assetId", text(r.overlay.assetId)},
            {"box", typedView(r.overlay.box)},
            {"opacity", r.overlay.opacity}}},
          {"countdownDisplay",
           {{"box", typedView(countdown.box)},
            {"style", style(countdown.style)},
            {"hint", text(countdown.hint)}}},
          {"elements", elements(r.elements)}}},
        {"technicalPause",
         {{"background", background(c.technicalPause().background)},
          {"elements", elements(c.technicalPause().elements)}}},
        {"sharing",
         {{"background", background(s.background)},
          {"resultPreviewBox", typedView(s.resultPreviewBox)},
          {"resultPreviewMode", text(s.resultPreviewMode)},
          {"recentStrip",
           {{"box", typedView(s.recentStrip.box)},
            {"direction", text(s.recentStrip.direction)},
            {"spacing", s.recentStrip.spacing},
            {"selectedColor", text(s.recentStrip.selectedColor)},
            {"maxPhotos", s.recentStrip.maxPhotos},
            {"hidden", s.recentStrip.hidden}}},
          {"filterStrip",
           {{"box", typedView(s.filterStrip.box)},
            {"direction", text(s.filterStrip.direction)},
            {"spacing", s.filterStrip.spacing},
            {"selectedColor", text(s.filterStrip.selectedColor)},
            {"textColor", text(s.filterStrip.textColor)},
            {"filterIds", texts(s.filterStrip.filterIds)},
            {"hidden", s.filterStrip.hidden}}},
          {"buttons", buttons(s.buttons)},
          {"elements", elements(s.elements)}}},
        {"payment",
         {{"background", background(p.background)},
          {"resultPreviewBox", typedView(p.resultPreviewBox)},
          {"resultPreviewMode", text(p.resultPreviewMode)},
          {"buttons", buttons(p.buttons)},
          {"elements", elements(p.elements)}}},
        {"prepayment",
         {{"background", background(pp.background)},
          {"showLivePreview", pp.showLivePreview},
          {"livePreviewBox", typedView(pp.livePreviewBox)},
          {"orderPanelBox", typedView(pp.orderPanelBox)},
          {"elements", elements(pp.elements)}}},
    };
}

// The path is fixed at compile time by the macro, which must be defined for this source to build.
std::filesystem::path goldenFolder() {
    return MIVO_SCREEN_DESIGN_GOLDEN_DIR;
}

// Only the exact value 1 switches writing on; unset, empty, "0" or "true" all leave it off.
bool writingGoldenFiles() {
    const char* value = std::getenv("MIVO_WRITE_GOLDEN_FILES");
    // The null test has to come first, because building a std::string from the null pointer of an
    // unset variable is undefined.
    return value != nullptr && std::string(value) == "1";
}

// Binary mode keeps line endings as they are on disk, so a comparison with generated text is byte
// for byte.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path.string());
    }
    // Streaming the buffer copies the content without splitting it at whitespace. An empty file
    // yields an empty string, not an error.
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Creates the missing parent folders first, since opening an output stream does not create them.
// An existing file is emptied on opening, so a shorter new text leaves no old tail behind.
void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    // A stream that failed to open stays failed through the insertion, so this one check covers
    // the opening as well.
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

} // namespace mivo::design::testing
