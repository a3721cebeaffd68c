#include "common/qt_warnings.h"

#include <QString>
#include <QtGlobal>
#include <algorithm>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

namespace quorl::test {
namespace {

// The platform plugin's own warnings about what it cannot do; our code cannot avoid them.
constexpr const char* kPlatformWarnings[] = {
    // The offscreen plugin has no window manager to pass these to.
    "This plugin does not support propagateSizeHints()",
    "This plugin does not support raise()",
    "This plugin does not support grabbing the keyboard",
    "This plugin does not support setting window masks",
    // The offscreen plugin has no OpenGL: the engine says so as it starts, then renders in software.
    "OpenGL context creation failed",
    "No suitable graphics backend found",
};

std::mutex GQtWarningsLock;
std::vector<std::string> GExpected;  // the texts of the live TExpectedQtWarning objects
int GOutsideTests = 0;
QtMessageHandler GQtHandler = nullptr;

bool Allowed(const std::string& AMessage) {
    for (const char* text : kPlatformWarnings)
        if (AMessage.find(text) != std::string::npos) return true;
    std::lock_guard<std::mutex> lock(GQtWarningsLock);
    return std::any_of(GExpected.begin(), GExpected.end(),
                       [&](const std::string& text) { return AMessage.find(text) != std::string::npos; });
}

void OnQtMessage(QtMsgType AType, const QMessageLogContext& AContext, const QString& AMessage) {
    GQtHandler(AType, AContext, AMessage);
    if (AType != QtWarningMsg && AType != QtCriticalMsg) return;
    const std::string message = AMessage.toStdString();
    if (Allowed(message)) return;
    if (::testing::UnitTest::GetInstance()->current_test_info() == nullptr) {
        std::lock_guard<std::mutex> lock(GQtWarningsLock);
        ++GOutsideTests;
        return;
    }
    ADD_FAILURE() << "Qt " << (AType == QtWarningMsg ? "warning" : "critical message")
                  << (AContext.category && std::string(AContext.category) != "default"
                          ? std::string(" (") + AContext.category + ")"
                          : std::string())
                  << ": " << message;
}

}  // namespace

TExpectedQtWarning::TExpectedQtWarning(std::string AText) : FText(std::move(AText)) {
    std::lock_guard<std::mutex> lock(GQtWarningsLock);
    GExpected.push_back(FText);
}

TExpectedQtWarning::~TExpectedQtWarning() {
    std::lock_guard<std::mutex> lock(GQtWarningsLock);
    auto it = std::find(GExpected.begin(), GExpected.end(), FText);
    if (it != GExpected.end()) GExpected.erase(it);
}

void FailTestsOnQtWarnings() {
    GQtHandler = qInstallMessageHandler(OnQtMessage);
}

int QtWarningsOutsideTests() {
    std::lock_guard<std::mutex> lock(GQtWarningsLock);
    return GOutsideTests;
}

}  // namespace quorl::test
