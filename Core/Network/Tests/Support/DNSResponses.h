#pragma once

#include <cstdint>
#include <vector>

namespace varnel::testing {

/// The response to `query` (whose question it repeats) with one answer of the asked type and
/// class holding `data`, the answer named by a compression pointer to the question.
inline std::vector<std::uint8_t> responseTo(const std::vector<std::uint8_t>& query,
                                            const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> response = query;
    response[2] = 0x81;
    response[3] = 0x80;
    response[7] = 1;
    const std::vector<std::uint8_t> typeAndClass(query.end() - 4, query.end());
    response.insert(response.end(), {0xC0, 12});
    response.insert(response.end(), typeAndClass.begin(), typeAndClass.end());
    response.insert(response.end(), {0, 0, 0, 60, 0, static_cast<std::uint8_t>(data.size())});
    response.insert(response.end(), data.begin(), data.end());
    return response;
}

}  // namespace varnel::testing
