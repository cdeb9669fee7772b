#pragma once

#include "app/design/json.h"
#include "app/design/screen_designs.h"

#include <QString>
#include <QStringView>
#include <memory>
#include <string>
#include <string_view>

namespace mivo::design {

// The typed, read-only view of a guest screen design document. It keeps the
// document exactly as given and, beside it, one record per screen in which
// every missing or malformed value is replaced by the default of the
// language: a screen the document lacks comes whole from the default design.
// Changes are made to the JSON (on a copy) and read again; toPrettyJson
// writes the document back untouched, so designs compare by that text.
class ScreenDesignConfig {
  public:
    // Never fails on content. Throws FormatError "Screen design must be a JSON
    // object." for a value that is no object, and when the document has no
    // payment or prepayment screen of its own and its sharing screen holds
    // "buttons" that are no list, since those screens derive from it.
    static ScreenDesignConfig fromJson(Json json, QStringView language);
    // A blank text gives the defaults. Throws FormatError with the parser's
    // message for text that is no JSON, "Screen design must be a JSON
    // object." for any other JSON value, and as fromJson.
    static ScreenDesignConfig fromJsonString(std::string_view text, QStringView language);
    // The default design of the language; its json() is the shared default
    // document.
    static ScreenDesignConfig defaults(QStringView language = u"cs");
    // The Czech default design as pretty JSON.
    static std::string defaultPrettyJson();

    // The document indented by two spaces per level, keys in stored order,
    // integers and floating values keeping their kind.
    std::string toPrettyJson() const;

    const Json& json() const { return *json_; }
    const ScreenCanvas& canvas() const { return canvas_; }
    const WelcomeScreenDesign& welcome() const { return welcome_; }
    const PromptChoiceScreenDesign& promptChoice() const { return promptChoice_; }
    const RecordingScreenDesign& recording() const { return recording_; }
    const TechnicalPauseScreenDesign& technicalPause() const { return technicalPause_; }
    const SharingScreenDesign& sharing() const { return sharing_; }
    const PaymentScreenDesign& payment() const { return payment_; }
    const PrepaymentScreenDesign& prepayment() const { return prepayment_; }

  private:
    ScreenDesignConfig() = default;
    static ScreenDesignConfig read(std::shared_ptr<const Json> json, QStringView language);

    std::shared_ptr<const Json> json_;
    ScreenCanvas canvas_;
    WelcomeScreenDesign welcome_;
    PromptChoiceScreenDesign promptChoice_;
    RecordingScreenDesign recording_;
    TechnicalPauseScreenDesign technicalPause_;
    SharingScreenDesign sharing_;
    PaymentScreenDesign payment_;
    PrepaymentScreenDesign prepayment_;
};

} // namespace mivo::design
