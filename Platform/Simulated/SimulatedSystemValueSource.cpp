/*
 * Holds named values as byte vectors in a map that std::less<> lets be searched by string_view,
 * and answers size and read queries from it. Each query bumps the call counter whether or not the
 * name exists; the setters and remove do not.
 */
#include "Platform/Simulated/SimulatedSystemValueSource.h"

#include <algorithm>
#include <cstring>

namespace varnel {

void SimulatedSystemValueSource::setText(std::string name, std::string_view text) {
    Value value;
    value.bytes.assign(text.begin(), text.end());
    // "ab" becomes the three bytes 'a', 'b', 0, so its size answers 3.
    value.bytes.push_back(0);
    set(std::move(name), std::move(value));
}

void SimulatedSystemValueSource::setInteger(std::string name, std::int32_t integer) {
    Value value;
    value.bytes.resize(sizeof integer);
    std::memcpy(value.bytes.data(), &integer, sizeof integer);
    set(std::move(name), std::move(value));
}

void SimulatedSystemValueSource::remove(std::string_view name) {
    if (const auto found = values_.find(name); found != values_.end()) values_.erase(found);
}

std::optional<std::size_t> SimulatedSystemValueSource::size(std::string_view name) {
    ++calls_;
    const auto found = values_.find(name);
    if (found == values_.end()) return std::nullopt;
    return found->second.bytes.size();
}

std::optional<std::size_t> SimulatedSystemValueSource::read(std::string_view name,
                                                            std::span<std::uint8_t> buffer) {
    ++calls_;
    const auto found = values_.find(name);
    if (found == values_.end() || found->second.readFails) return std::nullopt;
    const std::vector<std::uint8_t>& bytes = found->second.bytes;
    // A smaller buffer fails before anything is copied; a larger one receives the value's bytes at
    // its front only.
    if (buffer.size() < bytes.size()) return std::nullopt;
    std::copy(bytes.begin(), bytes.end(), buffer.begin());
    return bytes.size();
}

}  // namespace varnel
