// QuorlLauncher's entry point: no arguments are read, no window of its own.
#include "launcher/qz_launcher.h"

int main(int argc, char** argv) {
    const quorl::TLauncherSeams seams = quorl::DefaultLauncherSeams(argc, argv);
    return quorl::RunLauncher(seams);
}
