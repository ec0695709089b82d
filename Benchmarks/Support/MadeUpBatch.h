#pragma once

#include <string>
#include <vector>

#include "Core/Samples/SampleBatch.h"

namespace varnel::bench {

/// What sets one made-up batch apart from another; the defaults are a plain machine with short
/// names.
struct BatchShape {
    /// 8 performance and 8 efficiency cores in two named levels; otherwise 8 cores and no levels.
    bool twoCoreLevels = false;
    std::vector<std::string> interfaces{"enp0s31f6", "wlp2s0"};
    std::string interfaceName;                    ///< every interface's display name; empty: its id
    std::vector<std::string> interfaceAddresses;  ///< every interface's IPv6 addresses
    std::vector<std::string> volumes{"/", "/home"};
    std::string volumeName;                  ///< every volume's name; empty: its mount point
    std::string processPrefix = "process-";  ///< the 8 processes are named this and their rank
    bool everyProcessList = false;           ///< by disk and by energy too, not only by CPU and memory
};

/// A batch of cpu, memory, network, disks and processes at `second` after a fixed date, its
/// figures scaled by `load` (0...1): batches of different loads differ in every figure.
sampling::SampleBatch madeUpBatch(int second, double load, const BatchShape& shape = {});

}  // namespace varnel::bench
