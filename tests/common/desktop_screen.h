// Gives a Qt test binary one screen of 1280 x 800 pixels, a small laptop's desktop, in place of the
// offscreen platform's own screen, for tests of how wide windows are and where they go. Include it in
// the binary's test file. The screen is set whatever the environment says (a caller's plain
// "offscreen" or a scale factor would give another screen and the tests would measure that one), so
// these binaries always run offscreen.
#pragma once

#include <cstdlib>

namespace quorl::test {

inline bool UseDesktopScreen1280x800() {
    unsetenv("QT_SCALE_FACTOR");
    unsetenv("QT_SCREEN_SCALE_FACTORS");
    return setenv("QT_QPA_PLATFORM", "offscreen:configfile=" QUORL_FIXTURES "/screens/1280x800.json", 1) == 0;
}

[[maybe_unused]] static const bool kDesktopScreen1280x800 = UseDesktopScreen1280x800();

}  // namespace quorl::test
