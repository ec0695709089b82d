// Widgets that are shown or hovered make Qt create its primary pointing device as a child of the
// application. The application of these tests is a static that ends at the program's exit, after Qt's
// own list of devices is gone, so the device's destructor would crash the exit. The devices go first.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QInputDevice>

namespace {

class InputDevices final : public ::testing::Environment {
public:
    void TearDown() override {
        for (const QInputDevice* device : QInputDevice::devices()) {
            if (device->parent() == QCoreApplication::instance()) delete device;
        }
    }
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new InputDevices);

}  // namespace
