#include "Core/Sampling/SamplingThread.h"

namespace varnel {

SamplingThread& SamplingThread::shared() {
    // Never destroyed: the thread serves until the process exits.
    static SamplingThread* const instance = new SamplingThread();
    return *instance;
}

}  // namespace varnel
