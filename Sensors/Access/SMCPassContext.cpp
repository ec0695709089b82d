/*
 * Answers key-info and value questions for one pass, consulting the pass's two caches before the
 * backend, so each key costs at most one info call once it is found or missing; the attempt and
 * success counts it keeps are what finishPass judges the pass by.
 */
#include "Sensors/Access/SMCPassContext.h"

#include "Sensors/Access/SMCDecoder.h"

namespace varnel {

std::optional<SMCKeyInfo> SMCPassContext::keyInfo(SMCKey key) {
    if (const auto cached = keyInfoCache.find(key); cached != keyInfoCache.end()) return cached->second;
    if (missingKeys.contains(key)) return std::nullopt;
    const SMCKeyLookup lookup = backend->lookUp(key);
    switch (lookup.kind()) {
        case SMCKeyLookup::Kind::found:
            keyInfoCache.emplace(key, *lookup.info());
            return lookup.info();
        case SMCKeyLookup::Kind::notFound:
            missingKeys.insert(key);
            return std::nullopt;
        case SMCKeyLookup::Kind::failed:
            // A failed lookup is neither cached nor remembered as missing, so the next call for
            // this key asks the SMC again.
            ++attempts;
            return std::nullopt;
    }
    return std::nullopt;
}

std::optional<double> SMCPassContext::read(SMCKey key, SMCValueKind kind) {
    const std::optional<SMCKeyInfo> info = keyInfo(key);
    if (!info || !accepts(kind, *info)) return std::nullopt;
    ++attempts;
    const std::optional<SMCBytes> bytes = backend->read(key, *info);
    if (!bytes) return std::nullopt;
    ++successes;
    return SMCDecoder::decode(*bytes, *info);
}

}  // namespace varnel
