/*
 * Builds one module's row for the order lists and keeps it in step with that module's settings.
 * The constructor lays out the fixed parts once. refresh derives a fresh ModuleRowModel from the
 * current settings and pushes its opacity and switch state onto the widgets. An observation of the
 * binding queues that refresh for a later event-loop turn. The switch writes back only through the
 * binding's edit, so the shown state always comes from the settings and never from the widget.
 */
#include "UI/Qt/Settings/ModuleRow.h"

#include <QHBoxLayout>
#include <QTimer>
#include "UI/Qt/Dropdown/ModuleBadge.h"
#include "UI/Qt/Dropdown/SymbolView.h"
#include "UI/Qt/Settings/FormSwitch.h"
#include "UI/Qt/Settings/FormText.h"
#include "UI/Qt/Settings/MenuBarItemView.h"
#include "UI/Qt/Settings/TrailingFit.h"
#include "UI/Values/VNColor.h"
#include "UI/Values/VNTextStyle.h"

namespace varnel {

// shown_ is made from settings_ after the binding has been moved in, and the picture gets a copy
// of the binding's getter, so it reads the current menuBar settings on each use rather than a
// snapshot.
ModuleRow::ModuleRow(ModuleKind kind, ModuleSettingsBinding settings, const BarRoundModel& previewBar,
                     MenuBarRenderer& renderer, QWidget* parent)
    : QWidget(parent),
      settings_(std::move(settings)),
      shown_(ModuleRowModel::make(settings_.get())),
      picture_(
          new MenuBarItemView(kind, previewBar, renderer, [get = settings_.get] { return get().menuBar; })),
      pictureBox_(new QWidget),
      toggle_(new FormSwitch(FormSwitch::Size::small)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(10);
    row->addWidget(new SymbolView("line.3.horizontal", 13, VNColor::textTertiary), 0, Qt::AlignVCenter);
    row->addWidget(new ModuleBadge(kind, 22), 0, Qt::AlignVCenter);
    row->addWidget(new FormText(shown_.title, VNTextStyle::body), 0, Qt::AlignVCenter);
    row->addStretch(1);
    auto* fit = new TrailingFit(pictureBox_);
    fit->addWidget(picture_);
    pictureBox_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    row->addWidget(pictureBox_, 1, Qt::AlignVCenter);
    row->addWidget(toggle_, 0, Qt::AlignVCenter);
    toggle_->setAccessibleName(QString::fromStdString(shown_.toggle.label));
    connect(toggle_, &FormSwitch::toggled, this, [this](bool on) {
        // Skips echoes: when refresh calls setChecked, the switch emits toggled with the value the
        // model already holds, and without this guard every refresh would write that same value
        // back through edit.
        if (on == shown_.toggle.isOn) return;
        settings_.edit([on](ModuleSettings& s) { s.isEnabled = on; });
    });
    refresh();
    // The first lambda reads the settings so the observation tracks them. The second runs on a
    // change and uses pending_ to fold any number of changes in one turn into a single queued
    // refresh.
    observation_ = Observation::rearming([this] { (void)settings_.get(); },
                                         [this] {
                                             if (pending_) return;
                                             pending_ = true;
                                             QTimer::singleShot(0, this, [this] {
                                                 // refresh clears pending_, so if it already ran
                                                 // directly in the meantime, this queued call does
                                                 // nothing.
                                                 if (pending_) refresh();
                                             });
                                         });
}

// Cancelled first so the observation no longer calls into this row while it is being destroyed.
ModuleRow::~ModuleRow() { observation_.cancel(); }

void ModuleRow::refresh() {
    pending_ = false;
    shown_ = ModuleRowModel::make(settings_.get());
    picture_->setOpacity(shown_.pictureOpacity);
    // Compared first so setChecked, and the toggled signal it emits, only happen on a real change.
    if (toggle_->isChecked() != shown_.toggle.isOn) toggle_->setChecked(shown_.toggle.isOn);
    toggle_->setEnabled(shown_.toggle.isEnabled);
    toggle_->setToolTip(shown_.toggle.help ? QString::fromStdString(*shown_.toggle.help) : QString());
}

}  // namespace varnel
