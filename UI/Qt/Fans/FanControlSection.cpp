/*
 * Builds the fan control form section once, then keeps it in step with the view model. The
 * constructor creates every row, reads the model through refresh, and observes state, custom curve
 * and temperature unit so that refresh runs again one turn after a change. refresh hides the whole
 * widget while there is no state; otherwise it updates texts, switch, status, curve row, thumbnail
 * and footer. Input only calls the model's actions, and the widgets follow what the model reports
 * back.
 */
#include "UI/Qt/Fans/FanControlSection.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>
#include "UI/Fans/FanControlSectionModel.h"
#include "UI/Fans/FanControls.h"
#include "UI/Qt/Fans/FanControlRefresh.h"
#include "UI/Qt/Settings/EnergyCountersSection.h"
#include "UI/Qt/Settings/FormRow.h"
#include "UI/Qt/Settings/FormSection.h"
#include "UI/Qt/Settings/FormSwitch.h"
#include "UI/Qt/Settings/FormText.h"
#include "UI/Values/VNTextStyle.h"

namespace varnel {

namespace Model = FanControlSectionModel;

// Mouse events pass through to what lies under the thumbnail; the empty accessible name leaves it
// unnamed.
FanCurveThumbnail::FanCurveThumbnail(QWidget* parent) : CanvasWidget(parent) {
    setFixedSize(64, 28);
    setAccessibleName(QString());
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void FanCurveThumbnail::setPoints(std::vector<FanCurveViewPoint> points) {
    // Unchanged points skip the repaint.
    if (points == points_) return;
    points_ = std::move(points);
    update();
}

void FanCurveThumbnail::draw(Canvas& canvas, Size size, AppearanceVariant appearance) const {
    Model::drawThumbnail(canvas, points_, Rect{0, 0, size.width, size.height}, appearance);
}

FanControlSection::FanControlSection(FanControlViewModel& model, QWidget* parent)
    : QWidget(parent), model_(model), section_(new FormSection(std::string())) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(section_);
    auto* control = new FormSwitch;
    // The switch asks; the state the application then reports puts it where it belongs.
    connect(control, &FormSwitch::clicked, this, [this, control](bool on) {
        control->setChecked(model_.state() && model_.state()->isOn());
        model_.actions().setEnabled(on);
    });
    switchRow_ = section_->add(new FormRow(std::string(), control));
    statusRow_ = new EnergyCountersStatusRow;
    statusRow_->openSystemSettings = [this] { model_.actions().openSystemSettings(); };
    statusRow_->readAgain = [this] { model_.actions().refreshStatus(); };
    statusPadding_ = section_->add(paddedRow(statusRow_));

    auto* curve = new QWidget;
    auto* row = new QHBoxLayout(curve);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(new FormText(Model::customCurve(), VNTextStyle::body), 0, Qt::AlignVCenter);
    row->addStretch(1);
    thumbnail_ = new FanCurveThumbnail;
    row->addWidget(thumbnail_, 0, Qt::AlignVCenter);
    editCurve_ = new QPushButton(QString::fromStdString(FanControls::editCurve()));
    row->addWidget(editCurve_, 0, Qt::AlignVCenter);
    connect(editCurve_, &QPushButton::clicked, this, [this] { model_.actions().openCurveEditor(); });
    curveRow_ = section_->add(paddedRow(curve));
    // Read once now, so the section is right before any change is observed.
    refresh();
    observation_ = refreshingLater(
        *this,
        [this] {
            (void)model_.state();
            (void)model_.customCurve();
            (void)model_.temperatureUnit();
        },
        [this] { refresh(); });
}

// Cancelled first so no later change queues refresh on this section.
FanControlSection::~FanControlSection() { observation_.cancel(); }

void FanControlSection::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only a real appearance (not one the window system repeats) asks for the status again.
    if (!event->spontaneous() && model_.state()) model_.actions().refreshStatus();
}

void FanControlSection::refresh() {
    const auto& state = model_.state();
    if (!state) {
        hide();
        return;
    }
    // A section not yet placed in a page shows with the page rather than as a window of its own.
    if (isHidden() && parentWidget()) show();
    section_->header()->setText(Model::header());
    switchRow_->setLabel(Model::switchLabel());
    // The cast holds because the constructor put a FormSwitch in this row.
    auto* control = static_cast<FormSwitch*>(switchRow_->control());
    control->setAccessibleName(QString::fromStdString(Model::switchLabel()));
    // Set only when it differs from the reported state.
    if (control->isChecked() != state->isOn()) control->setChecked(state->isOn());
    switchRow_->setRowEnabled(Model::switchEnabled(*state));
    const auto status = Model::status(*state, model_.approval);
    // With no status the padded status row is hidden and left as it was.
    statusPadding_->setVisible(status.has_value());
    if (status)
        statusRow_->display({status->title, status->detail, status->command},
                            Model::asksForApproval(*state, model_.approval.road), Model::approvalButton());
    // Waiting, the row reads the approval again while on screen: given elsewhere, it shows here.
    statusRow_->setWaitingForApproval(state->value() == FanControlViewModel::State::Case::requiresApproval);
    curveRow_->setVisible(Model::showsCurveRow(model_));
    thumbnail_->setPoints(model_.customCurve());
    const auto notes = Model::notes(model_.temperatureUnit(), model_.approval);
    // The footer shows the notes only when the model allows it for this state; otherwise it is
    // emptied.
    section_->setFooter(Model::showsNotes(*state) ? std::vector<std::string>(notes.begin(), notes.end())
                                                  : std::vector<std::string>{});
}

}  // namespace varnel
