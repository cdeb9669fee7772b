// The desktop host: the kiosk's start-up, then the application in the host's window.
#include "app/shell/booth_host.h"
#include "host/host_start.h"

int main(int argc, char** argv) {
    return mivo::host::runHost(argc, argv, {.entry = &mivo::shell::mivoboxMain});
}
