/*
 * Builds the disks "Volumes" card and updates it in place. `build` makes a `Card` with the count
 * as its trailing text, then an optional empty line and one `VolumeEntry` per volume in a column.
 * `updateFigures` finds those entries again and has each one set its new texts and bar level. It
 * returns false when the count, the empty text, the number of volumes or any volume's rows differ,
 * and `ContentCard` then builds the card again. `VolumeBar` skips repaints for level changes too
 * small to see.
 */
#include "UI/Qt/Dropdown/DisksVolumesCard.h"

#include <algorithm>
#include <cmath>
#include <vector>
#include "Foundation/TextCatalog.h"
#include "UI/Charts/LevelBar.h"
#include "UI/Drawing/CanvasPath.h"
#include "UI/Dropdown/PopoverRootRules.h"
#include "UI/Qt/Dropdown/CanvasWidget.h"
#include "UI/Qt/Dropdown/Card.h"
#include "UI/Qt/Dropdown/CardGraphics.h"
#include "UI/Qt/Dropdown/DropdownText.h"
#include "UI/Qt/Dropdown/ProcessRow.h"
#include "UI/Qt/Dropdown/StackBox.h"
#include "UI/Qt/Dropdown/SymbolView.h"
#include "UI/Qt/Sensors/SensorsPainting.h"
#include "UI/Values/VNColor.h"
#include "UI/Values/VNFont.h"

namespace varnel {

namespace {

constexpr FontSpec driveSymbolFont{12, FontWeight::semibold, false, FontDesign::standard};

/// The level bar of one volume, 6 points high across the width it is offered.
class VolumeBar final : public CanvasWidget {
public:
    VolumeBar(LevelBar bar, QWidget* parent) : CanvasWidget(parent), bar_(bar) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFixedHeight(6);
    }
    QSize sizeHint() const override { return {100, 6}; }
    void setBar(LevelBar bar) {
        // Nothing changes when both the value and the colour are identical.
        if (bar.value == bar_.value && bar.color == bar_.color) return;
        // A level whose end moves by less than an eighth of a device pixel, at the widest a bar in
        // the dropdown can be, keeps the drawn bar.
        const auto shown = [](double value) { return value > LevelBar::visibleValue; };
        // A colour change or a crossing of `visibleValue` always repaints. For example, at width
        // 300 and scale 2, a move from 0.5 to 0.5001 shifts the end by 0.03 points, or 0.06
        // pixels, which is under an eighth of a pixel, so the bar is kept. The span is at least
        // the popover width, so a bar that has not been laid out yet does not hide larger moves.
        if (bar.color == bar_.color && shown(bar.value) == shown(bar_.value) &&
            unseenMove(std::clamp(bar_.value, 0.0, 1.0), std::clamp(bar.value, 0.0, 1.0),
                       std::max<double>(width(), PopoverRootRules::popoverWidth), devicePixelRatioF()))
            return;
        bar_ = bar;
        update();
    }

protected:
    void draw(Canvas& canvas, Size size, AppearanceVariant appearance) const override {
        bar_.draw(canvas, {0, 0, size.width, size.height}, appearance);
    }

private:
    LevelBar bar_;
};

/// The "startup" badge: caption text inset 5 by 1 points on a `VNColor.track` capsule.
class StartupBadge final : public CanvasWidget {
public:
    StartupBadge(std::string text, QWidget* parent) : CanvasWidget(parent), text_(std::move(text)) {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setAccessibleName(QString::fromStdString(text_));
    }
    QSize sizeHint() const override {
        const TextMeasurer& measurer = SensorsPainting::measurer();
        // The width adds 5 points on each side and the height 1 point above and below, matching
        // the inset used in `draw`.
        return {static_cast<int>(std::ceil(measurer.advance(text_, VNFont::caption) + 10)),
                static_cast<int>(std::ceil(measurer.lineHeight(VNFont::caption) + 2))};
    }

protected:
    void draw(Canvas& canvas, Size size, AppearanceVariant appearance) const override {
        CanvasPath capsule;
        // The capsule fills the whole widget.
        capsule.addPill({0, 0, size.width, size.height});
        canvas.setFillColor(VNColor::track.resolve(appearance));
        canvas.fillPath(capsule);
        canvas.drawText(text_, Point{5, 1}, VNFont::caption, VNColor::textOnTrack.resolve(appearance));
    }

private:
    std::string text_;
};

/// One volume: its header, level bar, free-space line and purgeable line.
class VolumeEntry final : public QWidget {
public:
    explicit VolumeEntry(const DisksVolumesContent::Volume& volume) {
        SpanningColumn column(this, 4);
        auto* header = new QWidget(this);
        auto* row = StackBox::row(6, StackAlignment::center, header);
        row->addWidget(new SymbolView(volume.symbol, driveSymbolFont.size, VNColor::textSecondary,
                                      std::nullopt, header));
        row->addWidget(new DropdownText(volume.name, VNFont::label, std::nullopt, header));
        if (volume.badge) row->addWidget(new StartupBadge(*volume.badge, header));
        row->addSpacer(0);
        used_ = new DropdownText(volume.usedText, VNFont::value, std::nullopt, header);
        row->addWidget(used_);
        column.add(header);
        bar_ = new VolumeBar({volume.usedFraction, volume.barColor}, this);
        column.add(bar_);
        free_ = new DropdownText(volume.freeText, VNFont::detail, VNColor::textSecondary, this);
        column.add(free_);
        // The purgeable line exists only when it is reported. `showFigures` refuses to update when
        // its presence changes.
        if (volume.purgeable) {
            purgeable_ = new DropdownText(*volume.purgeable, VNFont::detail, VNColor::textSecondary, this);
            if (volume.purgeableHelp) purgeable_->setToolTip(QString::fromStdString(*volume.purgeableHelp));
            column.add(purgeable_);
        }
        column.finish();
    }

    /// Shows `next` in place of `shown` when both have the same rows (the same volume, symbol, name,
    /// badge, and a purgeable line in both or neither): only the figures change. False otherwise.
    bool showFigures(const DisksVolumesContent::Volume& shown, const DisksVolumesContent::Volume& next) {
        // Any change of identity or of the set of rows returns false, so the whole card is
        // rebuilt.
        if (next.id != shown.id || next.symbol != shown.symbol || next.name != shown.name ||
            next.badge != shown.badge || next.purgeable.has_value() != shown.purgeable.has_value())
            return false;
        used_->setText(next.usedText);
        bar_->setBar({next.usedFraction, next.barColor});
        free_->setText(next.freeText);
        if (purgeable_ != nullptr) {
            // `next.purgeable` is present here: `purgeable_` exists only when the shown volume had
            // one, and the check above requires both volumes to agree.
            purgeable_->setText(*next.purgeable);
            // The tooltip is set only when the help changes, and becomes empty when the help is
            // gone.
            if (next.purgeableHelp != shown.purgeableHelp)
                purgeable_->setToolTip(QString::fromStdString(next.purgeableHelp.value_or("")));
        }
        return true;
    }

private:
    DropdownText* used_ = nullptr;
    VolumeBar* bar_ = nullptr;
    DropdownText* free_ = nullptr;
    DropdownText* purgeable_ = nullptr;
};

}  // namespace

QWidget* DisksVolumesCard::build(const DisksVolumesContent& content) {
    auto* count = new DropdownText(content.count, VNFont::caption, VNColor::textSecondary);
    count->setObjectName("DisksCount");
    auto* card = new Card(LabelText::key("Volumes"), count);
    auto* body = new QWidget;
    SpanningColumn column(body, 8);
    // The empty text comes before the volumes, in the same column.
    if (content.emptyText)
        column.add(new DropdownText(*content.emptyText, VNFont::label, VNColor::textTertiary, body));
    for (const auto& volume : content.volumes) {
        auto* entry = new VolumeEntry(volume);
        // `VolumeEntry` takes no parent argument, so it is attached to the body here.
        entry->setParent(body);
        column.add(entry);
    }
    column.finish();
    card->addContent(body);
    return card;
}

bool DisksVolumesCard::updateFigures(QWidget& card, const DisksVolumesContent& shown,
                                     const DisksVolumesContent& next) {
    // These cheap checks run before the child widgets are searched.
    if (next.count != shown.count || next.emptyText != shown.emptyText ||
        next.volumes.size() != shown.volumes.size())
        return false;
    // Found by their dynamic type (the entry has no meta-object of its own), in the order built.
    std::vector<VolumeEntry*> entries;
    // `findChildren` searches the whole subtree, and the entries come back in the order they were
    // built.
    for (QWidget* child : card.findChildren<QWidget*>())
        if (auto* entry = dynamic_cast<VolumeEntry*>(child)) entries.push_back(entry);
    if (entries.size() != next.volumes.size()) return false;
    // If a later entry refuses, the earlier ones are already updated, but the false result makes
    // `ContentCard` replace the whole card.
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (!entries[i]->showFigures(shown.volumes[i], next.volumes[i])) return false;
    return true;
}

// The model is captured by reference, so it must outlive the card.
DisksVolumesCard::DisksVolumesCard(const DisksViewModel& model, QWidget* parent)
    : ContentCard<DisksVolumesContent>([&model] { return disksVolumesContent(model); },
                                       &DisksVolumesCard::build, &DisksVolumesCard::updateFigures, parent) {}

}  // namespace varnel
