#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace varnel::testing {

/// Starts `program` with `arguments` after its own name and with exactly `environment`. Its
/// standard error goes to `errorFile` and its standard output to `outputFile`, each created or
/// emptied; an empty path leaves the stream as the test's own. Returns the child's pid (0 when it
/// could not start, which also fails the test).
pid_t spawnProgram(const std::string& program, const std::vector<std::string>& arguments,
                   const std::vector<std::string>& environment, const std::string& errorFile = {},
                   const std::string& outputFile = {});

/// The processor time `pid` has used so far, in seconds (its utime and stime); 0 once it is gone.
double processorSeconds(pid_t pid);

/// What a child the test waited for in vain was doing, for the failure's message: the processor
/// time it used, each thread's name, state and the kernel function it sleeps in, and the machine's
/// load. A program that was busy all along was slow; one whose threads all sleep waited for something.
std::string processReport(pid_t pid);

}  // namespace varnel::testing
