#pragma once

#include "UI/MenuBar/MenuBarSnapshot.h"
#include "UI/MenuBar/MenuBarStabilizer.h"
#include "UI/Values/BarPrecision.h"
#include "UI/Values/MenuBarConfiguration.h"
#include "UI/Values/ModuleKind.h"

namespace varnel {

/// What a redraw round and the menu bar previews read of the interface's models: the bar precision
/// of the preferences, whether an update is offered (the update dot), and a module's snapshot built
/// from its view model with a stabilizer lent for the call. The dashboard model's adapter
/// implements it over the view models; tests implement it with fixed pictures.
///
/// Main thread only. Reads made here are observed reads of the models behind it.
class BarRoundModel {
public:
    virtual ~BarRoundModel() = default;

    virtual BarPrecision barPrecision() const = 0;
    virtual bool showsBarDot() const = 0;
    /// The snapshot of `kind` in `config` at `scale`, steadied by `stabilizer`; its update dot off.
    virtual MenuBarSnapshot makeSnapshot(ModuleKind kind, const MenuBarConfiguration& config, int scale,
                                         MenuBarStabilizer& stabilizer) const = 0;
    /// Makes `snapshot` the snapshot `makeSnapshot` gives, its update dot off; a model may leave a
    /// snapshot that is already that one as it is, so that an unchanged item allocates nothing.
    virtual void updateSnapshot(MenuBarSnapshot& snapshot, ModuleKind kind,
                                const MenuBarConfiguration& config, int scale,
                                MenuBarStabilizer& stabilizer) const {
        snapshot = makeSnapshot(kind, config, scale, stabilizer);
    }
};

}  // namespace varnel
