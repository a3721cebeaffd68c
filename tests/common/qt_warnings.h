// A Qt warning (or critical message) during a test fails it, unless the test expects it or it is one
// of the platform plugin's own (see qt_warnings.cpp). The Qt tests' main installs the handler.
#pragma once

#include <string>
#include <utility>

namespace quorl::test {

// While the returned object lives, Qt warnings that contain AText do not fail the running test.
class TExpectedQtWarning {
public:
    explicit TExpectedQtWarning(std::string AText);
    ~TExpectedQtWarning();
    TExpectedQtWarning(const TExpectedQtWarning&) = delete;
    TExpectedQtWarning& operator=(const TExpectedQtWarning&) = delete;

private:
    std::string FText;
};

[[nodiscard]] inline TExpectedQtWarning ExpectQtWarning(std::string AText) {
    return TExpectedQtWarning(std::move(AText));
}

// Installs the handler; Qt's own output goes on as before.
void FailTestsOnQtWarnings();
// Warnings that came while no test was running (before the first or after the last), unexpected ones.
int QtWarningsOutsideTests();

}  // namespace quorl::test
