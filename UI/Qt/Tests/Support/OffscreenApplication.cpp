// Every Qt test program of this folder runs with one offscreen QApplication (fonts, SVG, widgets), made
// before the first test and kept until the process ends, so the tests run without a display.
#include <gtest/gtest.h>

#include <QApplication>

namespace {

class OffscreenApplication final : public ::testing::Environment {
public:
    void SetUp() override {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "varnel-ui-tests";
        static char* argv[] = {name, nullptr};
        static QApplication application(argc, argv);
    }
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new OffscreenApplication);

}  // namespace
