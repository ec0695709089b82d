// Every Qt test program of this folder runs with one offscreen QApplication at two device pixels per
// point, in English with the en_US number format, made before the first test and destroyed after the
// last, so the tests run without a display.
#include <gtest/gtest.h>

#include <QApplication>
#include <memory>
#include "Foundation/LocaleSource.h"

namespace {

class OffscreenApplication final : public ::testing::Environment {
public:
    void SetUp() override {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("QT_SCALE_FACTOR", "2");
        varnel::LocaleSource::current().setLocale("en_US");
        static int argc = 1;
        static char name[] = "varnel-sensors-ui-tests";
        static char* argv[] = {name, nullptr};
        application_ = std::make_unique<QApplication>(argc, argv);
    }
    // Gone before the process's exit handlers run: the pointing device that the tests' mouse events
    // bring into being must be destroyed while Qt's own device list still exists.
    void TearDown() override { application_.reset(); }

private:
    std::unique_ptr<QApplication> application_;
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new OffscreenApplication);

}  // namespace
