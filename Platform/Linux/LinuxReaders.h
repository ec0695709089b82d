#pragma once

#include <memory>
#include <string>

#include "Core/CPUProvider.h"
#include "Core/GPUProvider.h"
#include "Core/MemoryProvider.h"

namespace varnel {

/// The built-in readers, each over its real Linux source.
struct LinuxReaders {
    std::unique_ptr<CPUProvider> cpu;
    std::unique_ptr<MemoryProvider> memory;
    std::unique_ptr<GPUProvider> gpu;
};

/// Builds the real readers over the system under `root` ("/" for the running system; tests pass
/// a fixture tree). The one place that knows which source implementation each reader gets.
LinuxReaders makeLinuxReaders(const std::string& root = "/");

}  // namespace varnel
