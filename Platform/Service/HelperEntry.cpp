/*
 * Starts a helper process: turns SIGTERM into a readable descriptor before anything else runs,
 * hands it to `run`, and ends the process with `run`'s status.
 */
#include "Platform/Service/HelperEntry.h"

#include <unistd.h>

#include "Platform/Service/ServiceLog.h"
#include "Platform/Service/ServiceSignals.h"

namespace varnel {

void helperMain(int argc, char** argv, int (*run)(int argc, char** argv, int terminationSignal)) {
    const int terminationSignal = blockTerminationSignal();
    if (terminationSignal < 0) {
        serviceLog().error("could not start: SIGTERM cannot be read");
        _exit(1);
    }
    _exit(run(argc, argv, terminationSignal));
}

}  // namespace varnel
