// The XTEST mouse and keyboard from a shell, for finding one's way on a virtual screen:
//   x_drive click X Y | scroll X Y CLICKS | type TEXT | key KEYSYM(hex)
#include "testing/simulated_devices/x_input.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

int main(int argc, char** argv) {
    try {
        mivo::simulated::XInput input;
        const std::string command = argc > 1 ? argv[1] : "";
        if (command == "click" && argc == 4) {
            input.click(std::atoi(argv[2]), std::atoi(argv[3]));
        } else if (command == "scroll" && argc == 5) {
            input.scroll(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
        } else if (command == "type" && argc == 3) {
            input.type(argv[2]);
        } else if (command == "key" && argc == 3) {
            input.key(static_cast<unsigned>(std::strtoul(argv[2], nullptr, 16)));
        } else {
            std::fputs("usage: x_drive click X Y | scroll X Y CLICKS | type TEXT | key KEYSYM\n",
                       stderr);
            return 2;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "x_drive: %s\n", error.what());
        return 1;
    }
    return 0;
}
