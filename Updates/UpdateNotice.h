#pragma once

#include <cstdint>
#include <optional>

#include "Updates/UpdateInfo.h"

namespace varnel {

/// What the dropdown announces about updates.
struct UpdateNotice {
    enum class Kind : std::uint8_t {
        available,           ///< an update was found in a background check and can be shown
        ready,               ///< an update is downloaded and waits to be installed
        moveToApplications,  ///< updates need the application moved to an Applications folder
    };

    Kind kind = Kind::moveToApplications;
    /// The update of `available` and `ready`; none for `moveToApplications`.
    std::optional<UpdateInfo> info;

    static UpdateNotice available(UpdateInfo update) { return {Kind::available, std::move(update)}; }
    static UpdateNotice ready(UpdateInfo update) { return {Kind::ready, std::move(update)}; }
    static UpdateNotice moveToApplications() { return {Kind::moveToApplications, std::nullopt}; }

    friend bool operator==(const UpdateNotice&, const UpdateNotice&) = default;
};

}  // namespace varnel
