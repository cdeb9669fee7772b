#pragma once

#include "app/design/editor_seed_strings.h"
#include "app/design/json.h"

#include <QStringView>

// The default guest screen design of each language: the document a new event
// receives, that the screen designer resets to, and that a stored design falls
// back to for every screen and object it lacks.
namespace mivo::design {

// The default document of the language, normalised as new designs are
// ("de-AT" and "DE" give German, an unknown code Czech). Built once per
// language and process and shared by every caller, so it is handed out only
// as const: copy it before changing anything.
const Json& defaultScreenDesignJson(QStringView language = u"cs");

// A new payment screen object made from a sharing screen object: its
// background, result preview and elements, and two buttons, pay (its print
// button renamed) and retake; what the sharing screen lacks comes from the
// default sharing screen of `strings`. Throws FormatError when the sharing
// screen holds "buttons" that are no list.
Json paymentScreenJsonFromSharing(const Json& sharing, const EditorSeedStrings& strings);

// A new prepayment screen object made from a sharing screen object: its
// background and elements beside the fixed live preview and order panel.
Json prepaymentScreenJsonFromSharing(const Json& sharing);

} // namespace mivo::design
