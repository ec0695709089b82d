#include "Platform/Linux/LinuxReaders.h"

#include "Platform/Linux/LinuxCPUSource.h"
#include "Platform/Linux/LinuxGPUSource.h"
#include "Platform/Linux/LinuxMemorySource.h"

namespace varnel {

LinuxReaders makeLinuxReaders(const std::string& root) {
    LinuxReaders readers;
    readers.cpu = std::make_unique<CPUProvider>(std::make_unique<LinuxCPUSource>(root));
    readers.memory = std::make_unique<MemoryProvider>(std::make_unique<LinuxMemorySource>(root));
    readers.gpu = std::make_unique<GPUProvider>(std::make_unique<LinuxGPUSource>(root));
    return readers;
}

}  // namespace varnel
