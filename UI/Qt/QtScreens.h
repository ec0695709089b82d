#pragma once

#include "UI/Dropdown/ScreenSpace.h"

namespace varnel {

/// The screens Qt knows (the primary first, frames and available geometry in points) and the
/// pointer from QCursor. Main thread only.
class QtScreens final : public ScreenSource {
public:
    std::vector<ScreenDescription> screens() const override;
    Point cursor() const override;
};

}  // namespace varnel
