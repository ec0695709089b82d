/*
 * Turns coding paths and error kinds into text.
 */
#include "Foundation/MessageDecodingError.h"

namespace varnel {

std::string toString(const MessageCodingPath& path) {
    std::string text;
    // A key that follows an index also takes a dot, so [3, "x"] gives "[3].x"; a key at the start
    // takes none.
    for (const MessageCodingKey& step : path) {
        if (const auto* index = std::get_if<std::size_t>(&step)) {
            text += '[';
            text += std::to_string(*index);
            text += ']';
        } else {
            if (!text.empty()) text += '.';
            text += std::get<std::string>(step);
        }
    }
    return text;
}

std::string_view toString(MessageDecodingError::Kind kind) noexcept {
    switch (kind) {
        case MessageDecodingError::Kind::dataCorrupted:
            return "dataCorrupted";
        case MessageDecodingError::Kind::typeMismatch:
            return "typeMismatch";
        case MessageDecodingError::Kind::keyNotFound:
            return "keyNotFound";
    }
    // Reached only by a value outside the three kinds.
    return "dataCorrupted";
}

}  // namespace varnel
