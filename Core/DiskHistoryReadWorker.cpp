/*
 * Builds a read worker whose executor is the shared sampling thread.
 */
#include "Core/DiskHistoryReadWorker.h"

#include "Core/SamplingThread.h"

namespace varnel {

DiskHistoryReadWorker::DiskHistoryReadWorker() : executor_(&SamplingThread::shared()) {}

}  // namespace varnel
