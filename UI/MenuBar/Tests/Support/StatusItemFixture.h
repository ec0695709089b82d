#pragma once

// The pieces the status item tests share: a renderer of fixed text widths, a virtual-time main
// executor, the status bar model, and a round model of fixed pictures.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include "Foundation/ManualExecutor.h"
#include "UI/MenuBar/BarRoundModel.h"
#include "UI/MenuBar/StatusBarModel.h"
#include "UI/MenuBar/Tests/Support/RecordingRenderer.h"

namespace varnel::testing {

/// A round model whose modules show the parts the test sets; it records the precision of every
/// stabilizer it is lent.
class FixedRoundModel final : public BarRoundModel {
public:
    BarPrecision precision = BarPrecision::stable;
    bool dot = false;
    std::map<ModuleKind, std::vector<BarPart>> parts;
    std::map<ModuleKind, std::string> labels;
    mutable int builds = 0;
    mutable std::vector<BarPrecision> lentPrecisions;
    mutable std::vector<int> scales;

    BarPrecision barPrecision() const override { return precision; }
    bool showsBarDot() const override { return dot; }
    MenuBarSnapshot makeSnapshot(ModuleKind kind, const MenuBarConfiguration&, int scale,
                                 MenuBarStabilizer& stabilizer) const override {
        ++builds;
        lentPrecisions.push_back(stabilizer.precision);
        scales.push_back(scale);
        const auto found = parts.find(kind);
        const auto label = labels.find(kind);
        return MenuBarSnapshot(kind, found == parts.end() ? std::vector<BarPart>{} : found->second, scale,
                               label == labels.end() ? std::nullopt : std::optional(label->second));
    }
};

/// Parts of known widths under the fixed measurer: a ring is 16 pt, a level 24, a battery 25, a
/// composition 28, a status dot 6, a text 6 pt per template character plus 1.
inline BarPart ring(std::optional<std::uint8_t> percent) {
    return BarPart{BarPart::Ring{percent, BarTone::primary()}};
}
inline BarPart level(std::optional<std::uint8_t> fill) {
    return BarPart{BarPart::Level{fill, BarTone::primary()}};
}
inline BarPart battery() { return BarPart{BarPart::Battery{50, std::nullopt, BarTone::primary()}}; }
inline BarPart composition() { return BarPart{BarPart::Composition{}}; }
inline BarPart statusDot() { return BarPart{BarPart::StatusDot{true, BarTone::primary()}}; }
inline BarPart text(std::string value, std::string templateText) {
    return BarPart{BarPart::Text{std::move(value), std::move(templateText)}};
}

struct StatusItemFixture {
    RecordingRenderer pictures;
    MenuBarRenderer& renderer = pictures.renderer;
    ManualExecutor main;
    StatusBarModel host;
    std::shared_ptr<FixedRoundModel> model = std::make_shared<FixedRoundModel>();
};

}  // namespace varnel::testing
