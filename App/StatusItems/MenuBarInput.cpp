/*
 * Gives each input event type a readable name by spelling out its enumerator.
 */
#include "App/StatusItems/MenuBarInput.h"

namespace varnel {

std::string_view toString(InputEventType type) {
    switch (type) {
        case InputEventType::leftMouseDown:
            return "leftMouseDown";
        case InputEventType::leftMouseUp:
            return "leftMouseUp";
        case InputEventType::rightMouseDown:
            return "rightMouseDown";
        case InputEventType::rightMouseUp:
            return "rightMouseUp";
        case InputEventType::keyDown:
            return "keyDown";
        case InputEventType::otherMouseDown:
            return "otherMouseDown";
        case InputEventType::otherMouseUp:
            return "otherMouseUp";
    }
    // Reached only when the value matches none of the seven enumerators, such as a value cast from
    // another number.
    return "unknown";
}

}  // namespace varnel
