#pragma once

namespace varnel::testing {

/// Makes the one offscreen QApplication of a test program on first use; it is deleted after the
/// last test, while Qt's own global objects still exist.
void ensureApplication();

/// A first member of a fixture that holds widgets: makes the application before them.
struct ApplicationFirst {
    ApplicationFirst() { ensureApplication(); }
};

/// Runs Qt's posted events, deferred deletions included.
void processEvents();

}  // namespace varnel::testing
