#pragma once

#include <QObject>
#include <QTimer>
#include <functional>
#include <utility>
#include "Foundation/Observation.h"

namespace varnel {

/// When a view that shows figures worked out from observed models refreshes. The view's refresh
/// works its content out once, inside `track`, which registers what that reading touched, and then
/// shows it. The first later change of any of it asks for the refresh again on the next event-loop
/// turn, once however many properties changed by then; the refresh reads afresh what it shows and
/// what it follows in one go, so the content is never worked out twice. Main thread.
class RefreshSchedule {
public:
    /// `refresh` is the view's refresh, called on `context`'s thread while `context` lives.
    RefreshSchedule(QObject* context, std::function<void()> refresh)
        : context_(context), refresh_(std::move(refresh)) {}
    RefreshSchedule(const RefreshSchedule&) = delete;
    RefreshSchedule& operator=(const RefreshSchedule&) = delete;
    ~RefreshSchedule() { observation_.cancel(); }

    /// Runs `read` now and follows what it reads, in place of what the last refresh followed; a
    /// refresh already asked for is no longer due (this one reads the models as they are now).
    template <class Read>
    void track(Read&& read) {
        pending_ = false;
        observation_ = Observation::once(std::forward<Read>(read), [this] { schedule(); });
    }

    /// True while a refresh is asked for and has not run.
    bool isPending() const noexcept { return pending_; }
    /// Stops following the models; no refresh is asked for any more.
    void cancel() noexcept {
        observation_.cancel();
        pending_ = false;
    }

private:
    void schedule() {
        if (pending_) return;
        pending_ = true;
        QTimer::singleShot(0, context_, [this] {
            if (pending_) refresh_();
        });
    }

    QObject* context_;
    std::function<void()> refresh_;
    Observation observation_;
    bool pending_ = false;
};

}  // namespace varnel
