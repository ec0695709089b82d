#pragma once

#include <memory>
#include <optional>
#include <set>
#include <unordered_map>

#include "Sensors/Access/SMCBackend.h"
#include "Sensors/Access/SMCValueKind.h"

namespace varnel {

/// The working record of one SMC pass: the open connection, copies of the state's key caches
/// (extended during the pass, written back at its end) and the count of calls that could fail.
/// A local value of one pass on the sampling thread.
struct SMCPassContext {
    std::shared_ptr<SMCBackend> backend;
    std::unordered_map<SMCKey, SMCKeyInfo> keyInfoCache;
    std::set<SMCKey> missingKeys;
    /// Lookups answered `failed` and every value read tried.
    int attempts = 0;
    /// Value reads that returned bytes.
    int successes = 0;

    /// The key's info: from the cache, none for a key known to be missing (both without a call),
    /// else asked of the SMC: found is cached, notFound remembered, failed counted as an attempt.
    std::optional<SMCKeyInfo> keyInfo(SMCKey key);
    /// The key's value when its info is accepted by `kind` (otherwise none, with no call and no
    /// count): one attempt, and one success when bytes came back; none when they did not or do not
    /// decode.
    std::optional<double> read(SMCKey key, SMCValueKind kind);
};

}  // namespace varnel
