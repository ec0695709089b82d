/*
 * Builds the General settings page as a `SettingsForm` of sections and wires each control to write
 * the preferences view model directly. `refresh` pushes the model's current values back into the
 * controls. An `Observation` watches the four shown preferences and calls `schedule`, which
 * coalesces changes into one zero-delay timer that runs `refresh`. `refresh` gets the controls
 * back from their rows by `static_cast`, so each row's control must stay the type the constructor
 * put there. The destructor cancels the observation before members go away.
 */
#include "UI/Qt/Settings/GeneralPane.h"

#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include "Foundation/TextCatalog.h"
#include "UI/Qt/Settings/FormRow.h"
#include "UI/Qt/Settings/FormSection.h"
#include "UI/Qt/Settings/FormSwitch.h"
#include "UI/Qt/Settings/FormText.h"
#include "UI/Qt/Settings/MenuPicker.h"
#include "UI/Qt/Settings/SegmentedPicker.h"
#include "UI/Qt/Settings/SettingsColors.h"
#include "UI/Qt/Settings/SettingsForm.h"
#include "UI/Qt/Settings/SettingsPageContext.h"
#include "UI/Qt/Settings/UpdatesSettingsSection.h"
#include "UI/Settings/PreferencesWindowModel.h"
#include "UI/Values/VNTextStyle.h"
#include "UI/ViewModels/DashboardModel.h"

namespace varnel {
namespace {

// Titles come out in array order, so a picker index maps straight back to the case at that
// position.
template <class Value, std::size_t Count>
std::vector<std::string> titles(const std::array<Value, Count>& cases) {
    std::vector<std::string> out;
    for (const Value value : cases)
        out.push_back(title(value));
    return out;
}

// Returns `Count`, one past the last position, when `value` is not among `cases`.
template <class Value, std::size_t Count>
std::size_t indexOf(const std::array<Value, Count>& cases, Value value) {
    return static_cast<std::size_t>(std::find(cases.begin(), cases.end(), value) - cases.begin());
}

}  // namespace

GeneralPane::GeneralPane(const SettingsPageContext& context, std::optional<std::string> updateDomain,
                         QWidget* parent)
    : GeneralPane(context.window.model().preferences, context.window.model().updates, context.actions,
                  std::move(updateDomain),
                  varnel::settingsFileNotice(context.window.model().settingsFileRecovery()), parent) {}

GeneralPane::GeneralPane(PreferencesViewModel& prefs, UpdatesViewModel& updates, VNActions actions,
                         std::optional<std::string> updateDomain, std::optional<SettingsFileNotice> notice,
                         QWidget* parent)
    : QWidget(parent), prefs_(prefs), actions_(std::move(actions)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    form_ = new SettingsForm(varnel::tr("General", "General", "Settings page"));
    layout->addWidget(form_);

    // The damaged-file notice, when present, is added first so it heads the page.
    if (notice) {
        auto* section = form_->add(new FormSection);
        notice_ = new QWidget;
        auto* block = new QVBoxLayout(notice_);
        block->setContentsMargins(0, 6, 0, 6);
        block->setSpacing(2);
        block->addWidget(new FormText(notice->title, VNTextStyle::body, std::nullopt, true));
        block->addWidget(makeFormNote(notice->note));
        // One accessible name joins title and note, so the block is announced as a single item.
        notice_->setAccessibleName(QString::fromStdString(notice->title + ", " + notice->note));
        section->add(notice_);
    }

    auto* login = form_->add(new FormSection);
    auto* loginSwitch = new FormSwitch;
    const std::string openAtLogin = varnel::tr("Open at login", "Open at login");
    loginSwitch->setAccessibleName(QString::fromStdString(openAtLogin));
    // Listens to `clicked`, which `setChecked` in `refresh` does not emit, so syncing the switch
    // never writes the preference back.
    QObject::connect(loginSwitch, &FormSwitch::clicked, this,
                     [this, loginSwitch] { prefs_.setLaunchAtLogin(loginSwitch->isChecked()); });
    openAtLogin_ = login->add(new FormRow(openAtLogin, loginSwitch));
    openAtLogin_->setDetail(
        varnel::tr("Turn it on again after the update.", "Turn it on again after the update."));
    login->setFooter({varnel::tr("Measurement intervals and menu bar values are in Performance.",
                                 "Measurement intervals and menu bar values are in Performance.")});

    auto* appearance =
        form_->add(new FormSection(varnel::tr("Appearance", "Appearance", "Settings section")));
    auto* segments = new SegmentedPicker;
    // An index outside the known cases is ignored rather than written.
    segments->onSelect = [this](std::size_t index) {
        if (index < allAppearancePreferences.size()) prefs_.setAppearance(allAppearancePreferences[index]);
    };
    theme_ = appearance->add(new FormRow(varnel::tr("Dropdown theme", "Dropdown theme"), segments));

    auto* units = form_->add(new FormSection(varnel::tr("Units", "Units", "Settings section")));
    auto* unitPicker = new MenuPicker;
    // Same bounds guard as the theme picker, against `allNetworkUnits`.
    unitPicker->onSelect = [this](std::size_t index) {
        if (index < allNetworkUnits.size()) prefs_.setNetworkUnit(allNetworkUnits[index]);
    };
    networkSpeed_ = units->add(new FormRow(varnel::tr("Network speed", "Network speed"), unitPicker));

    updates_ = form_->add(new UpdatesSettingsSection(updates, std::move(updateDomain)));

    // A row without a label: the button at the trailing edge.
    auto* quitSection = form_->add(new FormSection);
    quit_ = new QPushButton(QString::fromStdString(varnel::tr("Quit Varnel", "Quit Varnel")));
    quit_->setFont(widgetFont(VNTextStyle::body));
    quit_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    QObject::connect(quit_, &QPushButton::clicked, this, [this] { actions_.quit(); });
    // An empty label leaves the row holding only the quit button.
    quitSection->add(new FormRow("", quit_));

    // Fills the controls before observing, so they show current values from the start. The first
    // closure only reads the four shown preferences; the second calls `schedule` when the
    // observation fires.
    refresh();
    observation_ = Observation::rearming(
        [this] {
            (void)prefs_.launchAtLogin();
            (void)prefs_.launchAtLoginNeedsReenabling();
            (void)prefs_.appearance();
            (void)prefs_.networkUnit();
        },
        [this] { schedule(); });
}

QWidget* GeneralPane::reenableNote() const noexcept { return openAtLogin_->detail(); }

// Cancelling here keeps a late change from scheduling work on a page being destroyed.
GeneralPane::~GeneralPane() { observation_.cancel(); }

void GeneralPane::schedule() {
    // Several changes within one event-loop turn share a single pending refresh.
    if (pending_) return;
    pending_ = true;
    // With `this` as context the timer is dropped if the page is destroyed first; a direct
    // `refresh` in between clears `pending_`, so the queued call then does nothing.
    QTimer::singleShot(0, this, [this] {
        if (pending_) refresh();
    });
}

void GeneralPane::refresh() {
    pending_ = false;
    auto* loginSwitch = static_cast<FormSwitch*>(openAtLogin_->control());
    // The switch is only set when it disagrees, avoiding a redundant state change and repaint.
    if (loginSwitch->isChecked() != prefs_.launchAtLogin()) loginSwitch->setChecked(prefs_.launchAtLogin());
    // E.g. needs re-enabling with launch at login off shows the note; turning the switch on hides
    // it at the next refresh.
    openAtLogin_->detail()->setVisible(
        showsReenableNote(prefs_.launchAtLogin(), prefs_.launchAtLoginNeedsReenabling()));
    // Entries are rebuilt each refresh along with the selected index of the current value.
    static_cast<SegmentedPicker*>(theme_->control())
        ->setEntries(titles(allAppearancePreferences),
                     indexOf(allAppearancePreferences, prefs_.appearance()));
    static_cast<MenuPicker*>(networkSpeed_->control())
        ->setEntries(titles(allNetworkUnits), indexOf(allNetworkUnits, prefs_.networkUnit()));
}

}  // namespace varnel
