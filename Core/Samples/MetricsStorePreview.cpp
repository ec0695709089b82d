/*
 * Fills a new store with simulated batches, oldest first, each with process lists: historyPoints 3
 * ingests batches dated now − 6 s, − 4 s, − 2 s and now.
 */
#include "Core/Samples/MetricsStorePreview.h"

#include <chrono>

#include "Core/Samples/SimulatedSampleGenerator.h"

namespace varnel {

std::unique_ptr<MetricsStore> previewMetricsStore(bool hasBattery, int historyPoints) {
    auto store = std::make_unique<MetricsStore>();
    SimulatedSampleGenerator generator(42, hasBattery, std::nullopt);
    const Date now = std::chrono::system_clock::now();
    for (int k = historyPoints; k >= 0; --k) {
        store->ingest(generator.next(now - k * std::chrono::seconds(2), true));
    }
    return store;
}

}  // namespace varnel
