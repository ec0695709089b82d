#include "UI/Qt/Fans/FanCurveEditorPanel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include "UI/Qt/Fans/FanCurveChartWidget.h"
#include "UI/Qt/Fans/FanGPUTriggerRow.h"
#include "UI/Qt/Settings/SettingsColors.h"
#include "UI/Values/PaletteColor.h"
#include "UI/Values/VNColor.h"
#include "UI/Values/VNFont.h"

namespace varnel {

namespace {

QLabel* label(const std::string& text, const FontSpec& font, const AdaptiveColor& tint, QWidget* parent) {
    auto* result = new QLabel(QString::fromStdString(text), parent);
    result->setFont(widgetFont(font));
    QPalette palette = result->palette();
    palette.setColor(QPalette::WindowText, qtColorIn(parent, tint));
    result->setPalette(palette);
    return result;
}

QPushButton* button(const std::string& text, QWidget* parent) {
    auto* result = new QPushButton(QString::fromStdString(text), parent);
    result->setFont(widgetFont(VNFont::detail));
    result->setAutoDefault(false);
    return result;
}

}  // namespace

FanCurveEditorPanel::FanCurveEditorPanel(const FanControlViewModel& model, QWidget* parent)
    : DropdownContent(parent), model_(model), state_(model) {
    setObjectName("fans.curveEditor");
    setFixedWidth(320);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);

    QLabel* title = label(FanCurveEditorTexts::title(), VNFont::caption, color(PaletteColor::coral), this);
    QFont heading = title->font();
    heading.setBold(true);
    heading.setPixelSize(13);
    title->setFont(heading);
    column->addWidget(title);
    column->addWidget(label(FanCurveEditorTexts::subtitle(), VNFont::detail, VNColor::textSecondary, this));

    chips_ = new QHBoxLayout;
    chips_->setSpacing(2);
    column->addLayout(chips_);

    chart_ = new FanCurveChartWidget(this);
    chart_->setOnChange([this](const FanCurveEditing::Curve& points, std::optional<std::size_t> selected) {
        state_.setWorking(points);
        state_.setSelected(selected);
        refresh();
    });
    column->addWidget(chart_);

    auto* pointRow = new QHBoxLayout;
    pointLine_ = label(FanCurveEditorTexts::noPointChosen(), VNFont::detail, VNColor::textSecondary, this);
    remove_ = button(FanCurveEditorTexts::remove(), this);
    QObject::connect(remove_, &QPushButton::clicked, this, [this] {
        state_.removeChosenPoint();
        refresh();
    });
    pointRow->addWidget(pointLine_);
    pointRow->addStretch();
    pointRow->addWidget(remove_);
    column->addLayout(pointRow);
    column->addWidget(label(FanCurveEditorTexts::addHint(), VNFont::caption, VNColor::textTertiary, this));

    auto* triggerSlot = new QWidget(this);
    triggerSlot->setObjectName(gpuTriggerSlotName);
    auto* trigger = new QVBoxLayout(triggerSlot);
    trigger->setContentsMargins(0, 0, 0, 0);
    trigger->addWidget(new FanGPUTriggerRow(model_));
    column->addWidget(triggerSlot);

    column->addWidget(label(FanCurveEditorTexts::startFrom(), VNFont::caption, VNColor::textSecondary, this));
    auto* presets = new QHBoxLayout;
    presets->setSpacing(6);
    presets->addStretch();
    for (const FanCurveViewPreset preset :
         {FanCurveViewPreset::quiet, FanCurveViewPreset::balanced, FanCurveViewPreset::performance}) {
        QPushButton* choice = button(varnel::title(preset), this);
        QObject::connect(choice, &QPushButton::clicked, this, [this, preset] {
            state_.startFrom(preset);
            refresh();
        });
        presets->addWidget(choice);
    }
    presets->addStretch();
    column->addLayout(presets);

    auto* actions = new QHBoxLayout;
    useCommon_ = button(FanCurveEditorTexts::useCommonCurve(), this);
    revert_ = button(FanCurveEditorTexts::revert(), this);
    apply_ = button(FanCurveEditorTexts::apply(), this);
    apply_->setDefault(true);
    QObject::connect(useCommon_, &QPushButton::clicked, this, [this] {
        state_.useCommonCurve();
        refresh();
    });
    QObject::connect(revert_, &QPushButton::clicked, this, [this] {
        state_.revert();
        refresh();
    });
    QObject::connect(apply_, &QPushButton::clicked, this, [this] {
        state_.apply();
        refresh();
    });
    actions->addWidget(useCommon_);
    actions->addStretch();
    actions->addWidget(revert_);
    actions->addWidget(apply_);
    column->addLayout(actions);

    state_.show();
    refresh();
}

void FanCurveEditorPanel::rebuildChips() {
    // A chip may be the sender of the click that led here: it goes once the click is over.
    while (QLayoutItem* item = chips_->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    const std::vector<FanCurveEditorState::ScopeChip> chips = state_.scopeChips();
    if (chips.empty()) return;
    chips_->addStretch();
    for (const FanCurveEditorState::ScopeChip& chip : chips) {
        QPushButton* choice = button(chip.title, this);
        choice->setCheckable(true);
        choice->setChecked(chip.chosen);
        choice->setFlat(!chip.chosen);
        QObject::connect(choice, &QPushButton::clicked, this, [this, fan = chip.fan] {
            state_.setScope(fan);
            refresh();
        });
        chips_->addWidget(choice);
    }
    chips_->addStretch();
}

void FanCurveEditorPanel::refresh() {
    rebuildChips();
    const FanControlRow* fan = state_.shownFan();
    chart_->setCurve(state_.working(), state_.selected());
    chart_->setRange(state_.range());
    chart_->setNow(model_.curveTemperature(), fan ? fan->rpm : std::nullopt);
    chart_->setUnit(model_.temperatureUnit());
    const std::optional<std::string> point = state_.chosenPointText();
    pointLine_->setText(QString::fromStdString(point ? *point : FanCurveEditorTexts::noPointChosen()));
    remove_->setVisible(point.has_value());
    remove_->setEnabled(state_.canRemoveChosenPoint());
    useCommon_->setVisible(state_.showsUseCommonCurve());
    revert_->setEnabled(state_.canRevert());
    apply_->setEnabled(state_.canApply());
}

}  // namespace varnel
