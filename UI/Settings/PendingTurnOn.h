#pragma once

#include <string>
#include <vector>
#include "UI/MenuBar/BarDrop.h"
#include "UI/Values/AppLanguage.h"
#include "UI/Values/ModuleKind.h"

namespace varnel {

/// A module that a drop or "Add to Menu Bar" would put on the menu bar but that the user must
/// confirm first (sensors and weather while off), with the place it would go. Equal when the kind
/// and the drop are.
struct PendingTurnOn {
    ModuleKind kind = ModuleKind::cpu;
    BarDrop drop;

    /// The confirmation's title, "Turn on %@?" with the module's title.
    std::string title() const;
    /// The confirmation's message for `kind`: the sensors module's two sentences joined as
    /// `language` joins sentences, or the weather module's note about what it sends.
    static std::string note(ModuleKind kind, AppLanguage language = currentAppLanguage());

    friend bool operator==(const PendingTurnOn&, const PendingTurnOn&) = default;
};

/// The sensors module's description, localised: what it shows, then where it reads it.
std::vector<std::string> sensorsDescriptionSentences();

}  // namespace varnel
