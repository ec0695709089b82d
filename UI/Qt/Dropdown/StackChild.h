#pragma once

#include "UI/Dropdown/StackLayout.h"

namespace varnel {

/// A widget that describes itself to a `StackBox` beyond its size hint: a text's baseline and
/// priority, how far it may shrink.
class StackChild {
public:
    virtual ~StackChild() = default;
    virtual StackItem stackItem() const = 0;
};

}  // namespace varnel
