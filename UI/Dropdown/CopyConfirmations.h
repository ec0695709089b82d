#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include "Foundation/Task.h"
#include "UI/Values/Clipboard.h"
#include "UI/Values/CopyConfirmation.h"

namespace varnel {

/// The "Copied" confirmations of copyable values, one per identity (an interface's id, "version"),
/// kept by the owner of the views so that a view rebuilt with the same identity finds the state it
/// left. A new identity starts idle at generation 0. Main thread only.
class CopyConfirmations {
public:
    /// The confirmation of `identity`, made idle on first use; the same object on every call.
    std::shared_ptr<CopyConfirmation> confirmation(std::string_view identity);
    /// Forgets every identity (views that hold a confirmation keep theirs).
    void clear() { confirmations_.clear(); }
    std::size_t size() const noexcept { return confirmations_.size(); }

private:
    std::map<std::string, std::shared_ptr<CopyConfirmation>, std::less<>> confirmations_;
};

/// A click on a copyable value: puts `text` on `clipboard` through `ValueCopy::copy`. When the write
/// is confirmed, the confirmation moves to the next generation and shows, and the answer is true;
/// when it is refused, nothing changes and the answer is false.
bool copyAndConfirm(CopyConfirmation& confirmation, std::string_view text, Clipboard& clipboard);

/// The task that hides a confirmation: when it shows, remembers its generation, sleeps
/// `ValueCopy::confirmation` on the executor's monotonic clock and then, unless the task was
/// cancelled meanwhile or a newer copy changed the generation, stops showing and calls `changed`.
/// A cancelled task touches nothing. Run it on the main executor, restarted whenever the
/// generation changes and cancelled when its view goes.
Task<void> hideConfirmation(std::shared_ptr<CopyConfirmation> confirmation, std::function<void()> changed);

}  // namespace varnel
