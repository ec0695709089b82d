#pragma once

#include <optional>
#include <string>
#include <string_view>
#include "UI/Values/Clipboard.h"

namespace varnel {

/// The desktop's clipboard through QGuiApplication::clipboard() (the offscreen platform keeps one
/// inside the process). Needs a QGuiApplication; main thread only.
class QtClipboard final : public Clipboard {
public:
    /// Sets the clipboard's text in one step: QClipboard replaces what it held.
    void setText(std::string_view text) override;
    std::optional<std::string> text() const override;
};

}  // namespace varnel
