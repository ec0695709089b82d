#include "UI/Qt/Dropdown/DisksVolumesCard.h"

#include <cmath>
#include "Foundation/TextCatalog.h"
#include "UI/Charts/LevelBar.h"
#include "UI/Drawing/CanvasPath.h"
#include "UI/Qt/Dropdown/CanvasWidget.h"
#include "UI/Qt/Dropdown/Card.h"
#include "UI/Qt/Dropdown/DropdownText.h"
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
        return {static_cast<int>(std::ceil(measurer.advance(text_, VNFont::caption) + 10)),
                static_cast<int>(std::ceil(measurer.lineHeight(VNFont::caption) + 2))};
    }

protected:
    void draw(Canvas& canvas, Size size, AppearanceVariant appearance) const override {
        CanvasPath capsule;
        capsule.addPill({0, 0, size.width, size.height});
        canvas.setFillColor(VNColor::track.resolve(appearance));
        canvas.fillPath(capsule);
        canvas.drawText(text_, Point{5, 1}, VNFont::caption, VNColor::textOnTrack.resolve(appearance));
    }

private:
    std::string text_;
};

QWidget* volumeEntry(const DisksVolumesContent::Volume& volume) {
    auto* entry = new QWidget;
    auto* column = StackBox::column(4, entry);
    auto* header = new QWidget(entry);
    auto* row = StackBox::row(6, StackAlignment::center, header);
    row->addWidget(
        new SymbolView(volume.symbol, driveSymbolFont.size, VNColor::textSecondary, std::nullopt, header));
    row->addWidget(new DropdownText(volume.name, VNFont::label, std::nullopt, header));
    if (volume.badge) row->addWidget(new StartupBadge(*volume.badge, header));
    row->addSpacer(0);
    row->addWidget(new DropdownText(volume.usedText, VNFont::value, std::nullopt, header));
    column->addWidget(header);
    column->addWidget(new VolumeBar({volume.usedFraction, volume.barColor}, entry));
    column->addWidget(new DropdownText(volume.freeText, VNFont::detail, VNColor::textSecondary, entry));
    if (volume.purgeable) {
        auto* purgeable = new DropdownText(*volume.purgeable, VNFont::detail, VNColor::textSecondary, entry);
        if (volume.purgeableHelp) purgeable->setToolTip(QString::fromStdString(*volume.purgeableHelp));
        column->addWidget(purgeable);
    }
    return entry;
}

}  // namespace

QWidget* DisksVolumesCard::build(const DisksVolumesContent& content) {
    auto* count = new DropdownText(content.count, VNFont::caption, VNColor::textSecondary);
    count->setObjectName("DisksCount");
    auto* card = new Card(LabelText::key("Volumes"), count);
    auto* body = new QWidget;
    auto* column = StackBox::column(8, body);
    if (content.emptyText)
        column->addWidget(new DropdownText(*content.emptyText, VNFont::label, VNColor::textTertiary, body));
    for (const auto& volume : content.volumes) {
        QWidget* entry = volumeEntry(volume);
        entry->setParent(body);
        column->addWidget(entry);
    }
    card->addContent(body);
    return card;
}

DisksVolumesCard::DisksVolumesCard(const DisksViewModel& model, QWidget* parent)
    : ContentCard<DisksVolumesContent>([&model] { return disksVolumesContent(model); },
                                       &DisksVolumesCard::build, parent) {}

}  // namespace varnel
