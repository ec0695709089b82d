/*
 * Serves one caching measurer over Qt's font engine for the whole process, built on first call,
 * unless a scoped replacement occupies a shared pointer slot. Each scope saves the slot's old
 * value and restores it when destroyed.
 */
#include "UI/Qt/WidgetMeasurer.h"

#include "UI/Drawing/CachingTextMeasurer.h"
#include "UI/Qt/QtTextMeasurer.h"

namespace varnel {

namespace {

const CachingTextMeasurer& cached() {
    static const QtTextMeasurer engine;
    static const CachingTextMeasurer measurer(engine);
    return measurer;
}

const TextMeasurer*& replacement() {
    static const TextMeasurer* measurer = nullptr;
    return measurer;
}

}  // namespace

const TextMeasurer& widgetMeasurer() {
    // A null slot means no scope is live.
    if (const TextMeasurer* measurer = replacement()) return *measurer;
    return cached();
}

const TextMeasurer& qtWidgetMeasurer() { return cached(); }

ScopedWidgetMeasurer::ScopedWidgetMeasurer(const TextMeasurer& measurer) : previous_(replacement()) {
    replacement() = &measurer;
}

ScopedWidgetMeasurer::~ScopedWidgetMeasurer() { replacement() = previous_; }

}  // namespace varnel
