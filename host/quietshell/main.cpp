#include "host/quietshell/hidden_launcher.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    // The arguments after the program's name are the interpreter's, byte for byte.
    const std::vector<std::string> commandLine(argv + (argc > 0 ? 1 : 0), argv + argc);
    return quietshell::quietShellMain(commandLine);
}
