#pragma once

#include <string>
#include <xcb/xcb.h>

// A mouse and a keyboard on an X display through the XTEST extension, as the input of a real
// guest or operator reaches a program there: the program under test gets ordinary X events.
namespace mivo::simulated {

class XInput {
  public:
    // Connects to the display DISPLAY names; throws std::runtime_error when there is none or it
    // lacks XTEST.
    XInput();
    ~XInput();
    XInput(const XInput&) = delete;
    XInput& operator=(const XInput&) = delete;

    // Moves the pointer to the screen point and presses and releases the first button there.
    void click(int x, int y);
    // Turns the mouse wheel at the screen point: positive clicks scroll down, negative up.
    void scroll(int x, int y, int clicks);
    // Types the text (printable ASCII), shifting where the keyboard map says so.
    void type(const std::string& text);
    // Presses and releases one key, by its X keysym (0xff0d Return, 0xff09 Tab, ...).
    void key(unsigned keysym);

    static constexpr unsigned kReturn = 0xff0d;
    static constexpr unsigned kTab = 0xff09;
    static constexpr unsigned kBackSpace = 0xff08;

  private:
    void fake(std::uint8_t type, std::uint8_t detail, int x = 0, int y = 0);
    // The keycode that gives the keysym, and whether Shift is needed; 0 when the map has none.
    std::pair<std::uint8_t, bool> keycodeOf(unsigned keysym) const;

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    std::uint8_t minKeycode_ = 0;
    std::uint8_t keysymsPerKeycode_ = 0;
    std::string keyboardMap_; // the keysyms, 4 bytes each
    int keycodeCount_ = 0;
};

} // namespace mivo::simulated
