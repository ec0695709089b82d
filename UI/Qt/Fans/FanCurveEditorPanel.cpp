/*
 * Builds the custom curve side panel and keeps it in step with `FanCurveEditorState`. The editor
 * card, the presets card and the button row go into a `SidePanelContainer` whose close button is
 * deferred. Every control follows the same loop: it changes `state_` and then calls `refresh`.
 * `refresh` writes the state's working curve, chosen point, range and permissions back into the
 * chart, the point line and the buttons. The chart reports drags and key edits through its
 * `onChange` callback, which closes the loop. The observation runs `refresh` again whenever the
 * model values it reads change.
 */
#include "UI/Qt/Fans/FanCurveEditorPanel.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include "UI/Qt/Dropdown/Card.h"
#include "UI/Qt/Dropdown/DropdownText.h"
#include "UI/Qt/Dropdown/SidePanelContainer.h"
#include "UI/Qt/Fans/FanControlRefresh.h"
#include "UI/Qt/Fans/FanCurveChartWidget.h"
#include "UI/Qt/Fans/FanGPUTriggerRow.h"
#include "UI/Qt/Fans/FanScopeSelector.h"
#include "UI/Qt/Settings/SettingsColors.h"
#include "UI/Values/PaletteColor.h"
#include "UI/Values/VNColor.h"
#include "UI/Values/VNFont.h"

namespace varnel {

namespace {

/// A small button: as wide as its text and a little padding, never the style's least width.
class SmallButton final : public QPushButton {
public:
    using QPushButton::QPushButton;
    // Width is the text's advance plus 16 pixels of padding; the height stays the style's. For
    // example, text 40 pixels wide gives a 56-pixel button.
    QSize sizeHint() const override {
        return {fontMetrics().horizontalAdvance(text()) + 16, QPushButton::sizeHint().height()};
    }
    // Because the minimum equals the hint, a layout cannot squeeze the button narrower than its
    // text either.
    QSize minimumSizeHint() const override { return sizeHint(); }
};

// Auto-default is turned off so a button does not become the default just by taking focus. Only
// `apply_` is made the default, in `buttonRow`.
QPushButton* button(const std::string& text, QWidget* parent, bool small = false) {
    QPushButton* result = small ? new SmallButton(QString::fromStdString(text), parent)
                                : new QPushButton(QString::fromStdString(text), parent);
    result->setFont(widgetFont(VNFont::detail));
    result->setAutoDefault(false);
    return result;
}

/// A column of `spacing` points that stretches across the card holding it.
QVBoxLayout* fillingColumn(QWidget* widget, int spacing) {
    // The widget grows sideways but keeps its height. With zero margins, only `spacing` separates
    // the children.
    widget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    return column;
}

}  // namespace

FanCurveEditorPanel::FanCurveEditorPanel(const FanControlViewModel& model, std::function<void()> close,
                                         QWidget* parent)
    : DropdownContent(parent), model_(model), state_(model) {
    setObjectName("fans.curveEditor");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The three cards are built before `refresh` runs. `editorCard`, `presetsCard` and `buttonRow`
    // set every member pointer that `refresh` dereferences.
    auto* content = new QWidget;
    QVBoxLayout* column = fillingColumn(content, 8);
    column->addWidget(editorCard());
    column->addWidget(presetsCard());
    column->addWidget(buttonRow());

    // Closing may delete the panel: it happens once the close button's event is over.
    std::optional<std::function<void()>> closing;
    // With an empty `close`, `closing` stays empty. Otherwise the call is queued with `this` as
    // its context, so Qt drops it if the panel is destroyed before the queue is reached.
    if (close) closing = [this, close = std::move(close)] { QTimer::singleShot(0, this, close); };
    container_ = new SidePanelContainer(LabelText::verbatim(FanCurveEditorTexts::title()),
                                        LabelText::verbatim(FanCurveEditorTexts::subtitle()),
                                        color(PaletteColor::coral), std::nullopt, closing, content, this);
    layout->addWidget(container_);
    setFixedWidth(static_cast<int>(SidePanelContainer::panelWidth));

    // The state is shown and then read once at once, before any change is observed.
    state_.show();
    refresh();
    // The first lambda only reads the five values to be watched and discards them. A change to any
    // of them runs `refresh` once the current event is over.
    observation_ = refreshingLater(
        *this,
        [this] {
            (void)model_.fans();
            (void)model_.curveTemperature();
            (void)model_.customCurve();
            (void)model_.separateCurves();
            (void)model_.temperatureUnit();
        },
        [this] { refresh(); });
}

QWidget* FanCurveEditorPanel::editorCard() {
    auto* body = new QWidget;
    QVBoxLayout* column = fillingColumn(body, 10);

    // Picking a fan or the common curve switches the state's scope, and `refresh` then shows that
    // scope's curve, range and fan speed.
    scopes_ = new FanScopeSelector([this](std::optional<int> fan) {
        state_.setScope(fan);
        refresh();
    });
    column->addWidget(scopes_, 0, Qt::AlignLeft);

    chart_ = new FanCurveChartWidget;
    // The chart keeps no curve of its own. Its edit is stored as the working copy and chosen
    // point, and `refresh` hands them straight back through `setCurve`.
    chart_->setOnChange([this](const FanCurveEditing::Curve& points, std::optional<std::size_t> selected) {
        state_.setWorking(points);
        state_.setSelected(selected);
        refresh();
    });
    column->addWidget(chart_);

    auto* pointRow = new QHBoxLayout;
    pointRow->setContentsMargins(0, 0, 0, 0);
    // This text is only a starting value, because `refresh` rewrites it from `chosenPointText`.
    pointLine_ =
        new DropdownText(FanCurveEditorTexts::noPointChosen(), VNFont::detail, VNColor::textSecondary);
    remove_ = button(FanCurveEditorTexts::remove(), body, true);
    QObject::connect(remove_, &QPushButton::clicked, this, [this] {
        state_.removeChosenPoint();
        refresh();
    });
    pointRow->addWidget(pointLine_, 0, Qt::AlignVCenter);
    pointRow->addStretch();
    pointRow->addWidget(remove_, 0, Qt::AlignVCenter);
    column->addLayout(pointRow);
    column->addWidget(
        new DropdownText(FanCurveEditorTexts::addHint(), VNFont::caption, VNColor::textTertiary));

    // The slot is found by its object name and holds its own GPU trigger row built on the same
    // model.
    auto* triggerSlot = new QWidget;
    triggerSlot->setObjectName(gpuTriggerSlotName);
    triggerSlot->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* trigger = new QVBoxLayout(triggerSlot);
    trigger->setContentsMargins(0, 0, 0, 0);
    trigger->addWidget(new FanGPUTriggerRow(model_));
    column->addWidget(triggerSlot);

    auto* card = new Card(std::nullopt);
    card->addContent(body);
    return card;
}

QWidget* FanCurveEditorPanel::presetsCard() {
    auto* body = new QWidget;
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    // Each button captures its own preset by value, and `presets_` keeps the buttons in this
    // loop's order.
    for (const FanCurveViewPreset preset :
         {FanCurveViewPreset::quiet, FanCurveViewPreset::balanced, FanCurveViewPreset::performance}) {
        QPushButton* choice = button(varnel::title(preset), body, true);
        QObject::connect(choice, &QPushButton::clicked, this, [this, preset] {
            state_.startFrom(preset);
            refresh();
        });
        row->addWidget(choice, 0, Qt::AlignVCenter);
        presets_.push_back(choice);
    }
    auto* card = new Card(LabelText::verbatim(FanCurveEditorTexts::startFrom()));
    card->addContent(body);
    return card;
}

QWidget* FanCurveEditorPanel::buttonRow() {
    auto* body = new QWidget;
    body->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    useCommon_ = button(FanCurveEditorTexts::useCommonCurve(), body);
    revert_ = button(FanCurveEditorTexts::revert(), body);
    apply_ = button(FanCurveEditorTexts::apply(), body);
    // Being the default only marks the button; `keyPressEvent` is what presses it on Return.
    apply_->setDefault(true);
    // Each of the three buttons changes the state and then refreshes, so the enabled flags follow
    // at once.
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
    row->addWidget(useCommon_);
    row->addStretch();
    row->addWidget(revert_);
    row->addWidget(apply_);
    return body;
}

// Every widget is rewritten from the state on each call, so the order of edits before it does not
// matter. The scope chips are hidden when the state offers none.
void FanCurveEditorPanel::refresh() {
    const std::vector<FanCurveEditorState::ScopeChip> chips = state_.scopeChips();
    scopes_->setChips(chips);
    scopes_->setVisible(!chips.empty());
    const FanControlRow* fan = state_.shownFan();
    chart_->setCurve(state_.working(), state_.selected());
    chart_->setRange(state_.range());
    // With no shown fan, the speed now is passed empty while the temperature still comes from the
    // model.
    chart_->setNow(model_.curveTemperature(), fan ? fan->rpm : std::nullopt);
    chart_->setUnit(model_.temperatureUnit());
    const std::optional<std::string> point = state_.chosenPointText();
    pointLine_->setText(point ? *point : FanCurveEditorTexts::noPointChosen());
    // "Remove" is shown only while a point is chosen, and even then it is enabled only when the
    // state allows the removal.
    remove_->setVisible(point.has_value());
    remove_->setEnabled(state_.canRemoveChosenPoint());
    useCommon_->setVisible(state_.showsUseCommonCurve());
    revert_->setEnabled(state_.canRevert());
    apply_->setEnabled(state_.canApply());
}

// Only a bare Return or Enter counts, so Shift+Return or Ctrl+Enter go to the base class. `click`
// emits `clicked`, so Apply runs the same path as a mouse press. The key is also passed on while
// Apply is disabled or hidden.
void FanCurveEditorPanel::keyPressEvent(QKeyEvent* event) {
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (isReturn && event->modifiers() == Qt::NoModifier && apply_->isEnabled() && apply_->isVisible()) {
        apply_->click();
        event->accept();
        return;
    }
    DropdownContent::keyPressEvent(event);
}

// Size questions are answered by the container, which holds all the content.
double FanCurveEditorPanel::fittingHeight(double width) const { return container_->fittingHeight(width); }

QSize FanCurveEditorPanel::sizeHint() const { return container_->sizeHint(); }

}  // namespace varnel
