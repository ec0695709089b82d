#pragma once

namespace varnel {

/// The program entry of the menu bar application, in this order: records the launch uptime,
/// blocks SIGTERM (before any thread exists), makes the QApplication (offscreen with one diagnostic
/// line when there is no display and no QT_QPA_PLATFORM), installs the delegate, turns SIGTERM into
/// an orderly quit and runs the event loop. The main menu and the application controller are made
/// once the loop runs; the controller's shutdown is the last work before returning. Returns the
/// exit status: 0 after an orderly quit.
int runApplication(int argc, char** argv);

}  // namespace varnel
