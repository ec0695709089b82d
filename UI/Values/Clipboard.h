#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace varnel {

/// The system clipboard's plain-text contents. Main thread only.
class Clipboard {
public:
    virtual ~Clipboard() = default;

    /// Replaces the clipboard's contents with `text` as plain text (UTF-8).
    virtual void setText(std::string_view text) = 0;
    /// The clipboard's plain text, or none when it holds no text.
    virtual std::optional<std::string> text() const = 0;
};

}  // namespace varnel
