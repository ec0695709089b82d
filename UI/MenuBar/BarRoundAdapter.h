#pragma once

#include <memory>
#include "UI/MenuBar/BarRoundModel.h"

namespace varnel {

class DashboardModel;
struct BarBuildScratch;

/// The dashboard model as the redraw rounds and previews read it: the preferences' bar precision,
/// the update dot of the updates model, and snapshots built from the view models
/// (`MenuBarSnapshot::make`), reusing one set of group buffers across builds.
///
/// Holds the dashboard model by reference: the owner keeps both alive together, and hands the
/// status item group a shared pointer to this adapter (which the group keeps only weakly).
class BarRoundAdapter final : public BarRoundModel {
public:
    explicit BarRoundAdapter(const DashboardModel& model);
    ~BarRoundAdapter() override;
    BarRoundAdapter(const BarRoundAdapter&) = delete;
    BarRoundAdapter& operator=(const BarRoundAdapter&) = delete;

    const DashboardModel& model() const noexcept { return model_; }

    BarPrecision barPrecision() const override;
    bool showsBarDot() const override;
    MenuBarSnapshot makeSnapshot(ModuleKind kind, const MenuBarConfiguration& config, int scale,
                                 MenuBarStabilizer& stabilizer) const override;
    /// The weather item's snapshot stays as it is while the weather content it shows is unchanged.
    void updateSnapshot(MenuBarSnapshot& snapshot, ModuleKind kind, const MenuBarConfiguration& config,
                        int scale, MenuBarStabilizer& stabilizer) const override;

private:
    const DashboardModel& model_;
    // Scratch storage of the builders; main thread only, so one is enough.
    std::unique_ptr<BarBuildScratch> scratch_;
};

}  // namespace varnel
