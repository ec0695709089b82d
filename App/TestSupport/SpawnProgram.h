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

}  // namespace varnel::testing
