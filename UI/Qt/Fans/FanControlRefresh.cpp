/*
 * Coalesces change notices into one deferred call. The shared `pending` flag is set by the first
 * change and cleared when the zero-delay timer fires, so changes in between queue nothing more. Qt
 * drops the timer if `owner` is destroyed first.
 */
#include "UI/Qt/Fans/FanControlRefresh.h"

#include <QTimer>
#include <memory>

namespace varnel {

Observation refreshingLater(QObject& owner, std::function<void()> read, std::function<void()> refresh) {
    auto pending = std::make_shared<bool>(false);
    return Observation::rearming(std::move(read), [&owner, pending, refresh = std::move(refresh)] {
        if (*pending) return;
        *pending = true;
        QTimer::singleShot(0, &owner, [pending, refresh] {
            *pending = false;
            refresh();
        });
    });
}

Observation refreshingOnFans(QObject& owner, const FanControlViewModel& model,
                             std::function<void()> refresh) {
    return refreshingLater(
        owner,
        [&model] {
            (void)model.state();
            (void)model.fans();
        },
        std::move(refresh));
}

}  // namespace varnel
