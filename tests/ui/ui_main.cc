// The window tests run in one Qt application, on the offscreen platform unless another one is
// chosen, so they need no display (also when ctest lists them). The offscreen screen is a
// desktop's, 1920 x 1080, unless the platform names one of tests/ui/screens itself.

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform == nullptr || std::string(platform) == "offscreen") {
        const char* source = std::getenv("PAGIMO_SOURCE_DIR");
        const std::string screen = "offscreen:configfile=" + std::string(source != nullptr ? source : PAGIMO_TEST_SOURCE_DIR) +
                                   "/tests/ui/screens/1920x1080.json";
        setenv("QT_QPA_PLATFORM", screen.c_str(), 1);
    }
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
