/*
 * Builds the fans card's footer: a divider, a title row with the "Edit Curve…" button, the GPU
 * trigger row and a status line. `refresh` takes the title and status from the `FanControls`
 * helpers. With no title, the whole footer is hidden. The button only asks the model's actions to
 * open the editor. An observation reruns `refresh` after the model's state, fans or GPU figures
 * change.
 */
#include "UI/Qt/Fans/FanCurveFooter.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <cmath>
#include "UI/Fans/FanControls.h"
#include "UI/Qt/Dropdown/Divider.h"
#include "UI/Qt/Fans/FanControlRefresh.h"
#include "UI/Qt/Fans/FanGPUTriggerRow.h"
#include "UI/Qt/Fans/FanTextLine.h"
#include "UI/Qt/Sensors/SensorsPainting.h"
#include "UI/Values/PaletteColor.h"
#include "UI/Values/VNColor.h"
#include "UI/Values/VNFont.h"

namespace varnel {

namespace {

// "Edit Curve…": a plain button, its text in the detail font and the coral text colour.
class EditCurveButton final : public QAbstractButton {
public:
    explicit EditCurveButton(QWidget* parent = nullptr) : QAbstractButton(parent) {
        setText(QString::fromStdString(FanControls::editCurve()));
        setCursor(Qt::PointingHandCursor);
        // Reached by Tab only; a click does not take focus.
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    // Sized to the text in the detail font, rounded up so the text is never clipped. An advance of
    // 61.3 gives 62 pixels.
    QSize sizeHint() const override {
        const TextMeasurer& measurer = SensorsPainting::measurer();
        return {static_cast<int>(std::ceil(measurer.advance(FanControls::editCurve(), VNFont::detail))),
                static_cast<int>(std::ceil(measurer.lineHeight(VNFont::detail)))};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        SensorsPainting::paint(*this, [&](Canvas& canvas, AppearanceVariant appearance) {
            Color color = textColor(PaletteColor::coral).resolve(appearance);
            // While pressed, the colour fades to 60% of its alpha; for example, 1.0 becomes 0.6.
            if (isDown()) color.alpha *= 0.6;
            canvas.drawText(FanControls::editCurve(), Point{0, 0}, VNFont::detail, color);
        });
    }
};

}  // namespace

FanCurveFooter::FanCurveFooter(const FanControlViewModel& model, QWidget* parent)
    : QWidget(parent), model_(model) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(new Divider);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    title_ = new FanTextLine(VNFont::label, VNColor::textSecondary, false);
    row->addWidget(title_, 0, Qt::AlignVCenter);
    row->addStretch(1);
    edit_ = new EditCurveButton;
    connect(edit_, &QAbstractButton::clicked, this, [this] { model_.actions().openCurveEditor(); });
    row->addWidget(edit_, 0, Qt::AlignVCenter);
    column->addLayout(row);
    trigger_ = new FanGPUTriggerRow(model_);
    column->addWidget(trigger_);
    status_ = new FanTextLine(VNFont::detail, VNColor::textSecondary, true);
    column->addWidget(status_);
    // Filled once right away so the first frame is correct before any change is observed.
    refresh();
    observation_ = refreshingLater(
        *this,
        [this] {
            (void)model_.state();
            (void)model_.fans();
            (void)model_.gpuTriggerOn();
            (void)model_.gpuUsage();
            (void)model_.gpuActive();
            (void)model_.gpuUnreadable();
        },
        [this] { refresh(); });
}

// Cancelled first so the observation's `refresh`, which uses this footer's widgets, does not run
// while they are being torn down.
FanCurveFooter::~FanCurveFooter() { observation_.cancel(); }

const std::string& FanCurveFooter::title() const { return title_->text(); }

// When there is no title, the footer hides and leaves the title and status as they were.
void FanCurveFooter::refresh() {
    const std::optional<std::string> title = FanControls::footerTitle(model_);
    if (!title) {
        hide();
        return;
    }
    title_->setText(*title);
    const std::optional<std::string> status = FanControls::gpuTriggerStatus(model_);
    status_->setVisible(status.has_value());
    // An absent status leaves the line hidden and empty.
    status_->setText(status.value_or(std::string()));
    // Shown again only inside a parent, because showing a widget without a parent would open it as
    // a window of its own.
    if (isHidden() && parentWidget()) show();
}

}  // namespace varnel
