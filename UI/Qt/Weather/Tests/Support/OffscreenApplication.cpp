// Every Qt test program of this folder runs with one offscreen QApplication at two device pixels per
// point, in English with the en_US number format and the machine's clock in Madrid's zone, made
// before the first test and destroyed after the last, so the tests run without a display and every
// time they show reads the same.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <ctime>
#include <memory>
#include "Foundation/LocaleSource.h"

namespace {

class OffscreenApplication final : public ::testing::Environment {
public:
    void SetUp() override {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("QT_SCALE_FACTOR", "2");
        setenv("TZ", "Europe/Madrid", 1);
        tzset();
        varnel::LocaleSource::current().setLocale("en_US");
        static int argc = 1;
        static char name[] = "varnel-weather-ui-tests";
        static char* argv[] = {name, nullptr};
        application_ = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override { application_.reset(); }

private:
    std::unique_ptr<QApplication> application_;
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new OffscreenApplication);

}  // namespace
