#pragma once

#include <functional>

namespace varnel {

/// The desktop's light or dark preference, which the "System" appearance follows. Main thread.
class DesktopAppearanceSource {
public:
    virtual ~DesktopAppearanceSource() = default;

    virtual bool prefersDark() const noexcept = 0;
    /// Called after `prefersDark()` changed.
    std::function<void()> onChange;
};

}  // namespace varnel
