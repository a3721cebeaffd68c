// Gives a Qt test binary one screen of 1280 x 800 pixels, a small laptop's desktop, in place of the
// offscreen platform's 800 x 600, for tests of how wide windows are and where they go. Include it in
// the binary's test file; a platform chosen outside the binary still wins.
#pragma once

#include <cstdlib>

namespace quorl::test {

[[maybe_unused]] static const bool kDesktopScreen1280x800 =
    setenv("QT_QPA_PLATFORM", "offscreen:configfile=" QUORL_FIXTURES "/screens/1280x800.json", 0) == 0;

}  // namespace quorl::test
