/*
 * Reads the charge policy from a charging preferences file, with one process-wide cache keyed by
 * path. `load` checks the file, returns the cached policy when the modification time is unchanged,
 * and otherwise reads and decodes the file outside the lock before storing the result. `decode`
 * unwraps the layers in order: property list, the "policies" data, a keyed archive, the policy
 * records, and then the first record not terminated.
 */
#include "Core/Readers/ChargePolicy.h"

#include <map>
#include <mutex>

#include "Core/Readers/ChargePolicyFile.h"
#include "Core/Readers/PolicyRecord.h"
#include "Foundation/KeyedArchive.h"
#include "Foundation/PropertyListReader.h"

namespace varnel {

namespace {

/// The policies the files gave, by path, for the whole process.
struct PolicyCache {
    std::mutex lock;
    std::map<std::string, ChargePolicy::Cache, std::less<>> entries;
};

PolicyCache& policyCache() {
    // Made on first use and never destroyed, so that a load on another thread may run while the
    // process ends.
    static PolicyCache* const cache = new PolicyCache;
    return *cache;
}

}  // namespace

std::optional<ChargePolicy> ChargePolicy::load(const std::string& path) {
    const std::optional<ChargePolicyFile> file = ChargePolicyFile::at(path);
    if (!file) return std::nullopt;
    PolicyCache& cache = policyCache();
    {
        const std::lock_guard guard(cache.lock);
        const auto found = cache.entries.find(path);
        // A hit also covers a file that held no policy, since nullopt results are cached too.
        if (found != cache.entries.end() && found->second.modified == file->modified)
            return found->second.policy;
    }
    const std::optional<std::vector<std::uint8_t>> bytes = file->read(path);
    if (!bytes) return std::nullopt;
    std::optional<ChargePolicy> policy = decode(*bytes);
    const std::lock_guard guard(cache.lock);
    // A decode that found no policy is stored as well, so an unchanged file is not decoded again;
    // `insert_or_assign` replaces the entry made for an older modification time.
    cache.entries.insert_or_assign(path, Cache{file->modified, policy});
    return policy;
}

std::optional<ChargePolicy> ChargePolicy::decode(std::span<const std::uint8_t> file) {
    const std::optional<DefaultsValue> preferences = readPropertyList(file);
    const auto* members = preferences ? preferences->as<DefaultsDictionary>() : nullptr;
    // The default iterator is never compared, because the next line tests `members` first.
    const auto policies = members ? members->find("policies") : DefaultsDictionary::const_iterator();
    const auto* data = members && policies != members->end() ? policies->second.as<DefaultsData>() : nullptr;
    if (!data) return std::nullopt;

    // The data member is itself a property list, parsed a second time before it is read as a keyed
    // archive.
    const std::optional<DefaultsValue> archived = readPropertyList(data->bytes);
    const std::optional<KeyedArchive> archive = archived ? KeyedArchive::read(*archived) : std::nullopt;
    const std::optional<std::vector<PolicyRecord>> records =
        archive ? PolicyRecord::decodeArchive(*archive) : std::nullopt;
    if (!records) return std::nullopt;
    // Records are searched in archive order; any earlier terminated records are skipped.
    for (const PolicyRecord& record : *records)
        if (!record.terminated) return ChargePolicy(record.reason, record.limit);
    return std::nullopt;
}

}  // namespace varnel
