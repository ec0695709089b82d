/*
 * Binds default-constructed workers to the shared sampling thread's executor.
 */
#include "Core/DiskHistory/DiskHistoryReadWorker.h"

#include "Core/Sampling/SamplingThread.h"

namespace varnel {

DiskHistoryReadWorker::DiskHistoryReadWorker() : executor_(&SamplingThread::shared()) {}

}  // namespace varnel
