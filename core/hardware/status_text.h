#pragma once

#include <string>
#include <string_view>

// The status vocabulary of the native core. Every result about the camera or the printer carries
// a dotted code ("core.ready", "camera.…", "printer.…") that the application acts on and
// translates, a free detail, and the English message made from the two, which the application
// shows for a code it does not know and which goes into logs. Codes compare exactly, byte for
// byte, case included.
namespace nativecore::hardware {

// The code, detail and English message of one status, in that order.
struct StatusText {
    std::string code;
    std::string detail;
    std::string message;

    friend bool operator==(const StatusText&, const StatusText&) = default;
};

// The only way to build a StatusText: the code and detail are taken over unchanged and the
// message is always rendered by status_message, so no producer can word a message its own way.
StatusText status_text(std::string code, std::string detail);

// Appends the English message for code and detail to sink. A code outside the vocabulary renders
// as the code itself. Pure and safe from any thread.
void status_message(std::string_view code, std::string_view detail, std::string& sink);

// The same, as a new text.
std::string status_message(std::string_view code, std::string_view detail);

} // namespace nativecore::hardware
