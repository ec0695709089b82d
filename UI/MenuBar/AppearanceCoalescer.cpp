/*
 * schedule raises a pending flag and posts one job to the main executor; that job reaches run
 * through a weak pointer, and run clears the flag, counts the check and calls it if one is set.
 */
#include "UI/MenuBar/AppearanceCoalescer.h"

#include <utility>

namespace varnel {

AppearanceCoalescer::AppearanceCoalescer(Executor& main, std::function<void()> check)
    : main_(main), check_(std::move(check)), self_(std::make_shared<AppearanceCoalescer*>(this)) {}

AppearanceCoalescer::~AppearanceCoalescer() = default;

void AppearanceCoalescer::schedule() {
    if (isPending_) return;
    isPending_ = true;
    main_.post([weak = std::weak_ptr<AppearanceCoalescer*>(self_)] {
        if (const auto self = weak.lock()) (*self)->run();
    });
}

void AppearanceCoalescer::run() {
    if (!isPending_) return;
    isPending_ = false;
    ++checkCount_;
    if (check_) check_();
}

}  // namespace varnel
