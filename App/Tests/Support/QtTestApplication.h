#pragma once

#include <QApplication>

namespace varnel::testing {

/// The one QApplication of a test program, offscreen, made on first use.
inline void ensureApplication() {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "varnel-app-tests";
    static char* argv[] = {name, nullptr};
    static QApplication application(argc, argv);
}

}  // namespace varnel::testing
