#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include "Foundation/Executor.h"
#include "Foundation/Observed.h"
#include "UI/Sensors/SensorsBarItem.h"
#include "UI/Values/ModuleKind.h"

namespace varnel {

/// The identifier an arrangement drag carries, and nothing else: what is dragged is read from the
/// page's `ArrangeDragSession` when it is dropped.
inline constexpr std::string_view arrangeDragType = "com.ostrand.VarnelZuvuz.arrange";
/// The data format under which a drag carries the identifier's UTF-8 bytes (besides plain text).
inline constexpr std::string_view arrangeDragFormat = "application/x-com.ostrand.VarnelZuvuz.arrange";
/// The plain-text format, the other one an arrangement drop target accepts.
inline constexpr std::string_view arrangePlainTextFormat = "text/plain";

/// What a settings page's drag-and-drop editor is dragging: a module of the menu bar arrangement
/// or an item of the sensors sub-bar; both none while idle. A write announces a change only when
/// the value differs. Made by the page with its view state and shared by its drag sources and drop
/// targets. Main thread.
class ArrangeDragSession {
public:
    const std::optional<ModuleKind>& module() const { return module_.get(); }
    void setModule(std::optional<ModuleKind> value) { module_.set(value); }
    const std::optional<SensorsBarItem>& sensor() const { return sensor_.get(); }
    void setSensor(std::optional<SensorsBarItem> value) { sensor_.set(value); }

    /// A drag of `kind` starts: the module is set and the sensor cleared.
    void startModule(ModuleKind kind);
    /// Clears the module, then the sensor (each only when set).
    void reset();

private:
    Observed<std::optional<ModuleKind>> module_;
    Observed<std::optional<SensorsBarItem>> sensor_;
};

/// The end of loading a dropped plain-text item, which may come on any thread: when `loaded` is
/// exactly the arrangement identifier, `action` is posted to `main`; any other text, or none (the
/// load failed), does nothing.
void runIfArrangeText(const std::optional<std::string>& loaded, Executor& main, std::function<void()> action);

}  // namespace varnel
