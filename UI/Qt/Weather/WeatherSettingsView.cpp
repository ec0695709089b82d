/*
 * The settings form is built once by build(), and refresh() then copies the binding's current
 * settings into its controls, as often as needed. Every control handler writes through edit(),
 * which reads the whole settings, applies one change and writes them back. The observation made in
 * the constructor sees that write and calls scheduleRefresh, which folds any number of changes
 * into one queued refresh. refresh also moves the stored interval onto the described service's
 * choices and rebuilds the attribution links only when their URL changes. services_ and intervals_
 * map picker indices back to values and are rebuilt on every refresh, so the handlers must read
 * them at call time.
 */
#include "UI/Qt/Weather/WeatherSettingsView.h"

#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>
#include <chrono>
#include "Foundation/TextCatalog.h"
#include "Foundation/WeatherTexts.h"
#include "UI/Qt/Settings/FormLink.h"
#include "UI/Qt/Settings/FormRow.h"
#include "UI/Qt/Settings/FormSection.h"
#include "UI/Qt/Settings/FormSwitch.h"
#include "UI/Qt/Settings/FormText.h"
#include "UI/Qt/Settings/LocationsSection.h"
#include "UI/Qt/Settings/MenuPicker.h"
#include "UI/Qt/Weather/WeatherBarPreview.h"
#include "UI/Values/VNColor.h"
#include "UI/Values/VNTextStyle.h"
#include "UI/Weather/WeatherPreviewData.h"
#include "UI/Weather/WeatherSettingsRules.h"
#include "Weather/Service/ServiceContact.h"
#include "Weather/Service/WeatherProviderInfo.h"
#include "Weather/Store/WeatherStateSource.h"
#include "Weather/Texts/WeatherLanguage.h"

namespace varnel {

namespace Rules = WeatherSettingsRules;

namespace {

constexpr int sectionSpacing = 20;

// Linear search that returns the index of the first row whose value equals `value`. No match gives
// nullopt, which leaves the picker with no entry selected.
template <class Value, class Row>
std::optional<std::size_t> indexOf(const std::vector<Row>& rows, const Value& value) {
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].value == value) return i;
    return std::nullopt;
}

// Row labels in row order, so label i lines up with the index indexOf returns for the same rows.
template <class Row>
std::vector<std::string> labelsOf(const std::vector<Row>& rows) {
    std::vector<std::string> labels;
    for (const Row& row : rows)
        labels.push_back(row.label);
    return labels;
}

}  // namespace

WeatherSettingsView::WeatherSettingsView(WeatherSettingsPaneInputs inputs, MenuBarRenderer& renderer,
                                         QWidget* locations, QWidget* parent)
    : QWidget(parent), inputs_(std::move(inputs)), renderer_(renderer) {
    // build must run first: refresh dereferences every control pointer that build assigns.
    build(locations);
    // The binding's reads are observed: a change of the settings (here or elsewhere) shows again.
    observation_ =
        Observation::rearming([this] { (void)inputs_.getSettings(); }, [this] { scheduleRefresh(); });
    // Fills the controls at once; later changes arrive through the observation and
    // scheduleRefresh.
    refresh();
}

// Cancelled here so the observation's callback, which captures this, is not run against a
// destroyed view.
WeatherSettingsView::~WeatherSettingsView() { observation_.cancel(); }

// Read-modify-write: `change` sees the complete current settings, so only the field it touches
// differs in the single setSettings call.
void WeatherSettingsView::edit(const std::function<void(WeatherSettings&)>& change) {
    WeatherSettings settings = inputs_.getSettings();
    change(settings);
    inputs_.setSettings(std::move(settings));
}

// pending_ merges several notifications that arrive before the event loop runs into one refresh. A
// zero-delay timer with this as its context is dropped if the view is destroyed first. The inner
// check skips the call when refresh() already ran directly in between, because refresh clears
// pending_.
void WeatherSettingsView::scheduleRefresh() {
    if (pending_) return;
    pending_ = true;
    QTimer::singleShot(0, this, [this] {
        if (pending_) refresh();
    });
}

void WeatherSettingsView::build(QWidget* locations) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(sectionSpacing);

    // Makes a MenuPicker in a labelled row of `section`, with the label as its accessible name,
    // and returns it so the caller can set onSelect.
    const auto picker = [](FormSection* section, const std::string& label) {
        auto* control = new MenuPicker;
        control->setAccessibleName(QString::fromStdString(label));
        section->add(new FormRow(label, control));
        return control;
    };

    showSection_ = new FormSection();
    show_ = new FormSwitch;
    const std::string showLabel = weatherText("Show weather");
    show_->setAccessibleName(QString::fromStdString(showLabel));
    // Only user toggles reach this handler: refresh sets the switch under a QSignalBlocker.
    QObject::connect(show_, &FormSwitch::toggled, show_,
                     [this](bool on) { edit([on](WeatherSettings& s) { s.isEnabled = on; }); });
    showSection_->add(new FormRow(showLabel, show_));
    layout->addWidget(showSection_);

    if (locations != nullptr) layout->addWidget(locations);

    serviceSection_ = new FormSection(weatherText("Service"));
    service_ = picker(serviceSection_, weatherText("Weather service"));
    // The index is checked against services_ as the last refresh left it; an out-of-range index is
    // ignored.
    service_->onSelect = [this](std::size_t index) {
        if (index >= services_.size()) return;
        const WeatherProviderID chosen = services_[index];
        edit([chosen](WeatherSettings& s) { s.provider = chosen; });
    };
    layout->addWidget(serviceSection_);

    refreshSection_ = new FormSection(weatherKeyedText("weather.refresh.header", "Refresh"));
    interval_ = picker(refreshSection_, weatherText("Every"));
    interval_->onSelect = [this](std::size_t index) {
        if (index >= intervals_.size()) return;
        const std::int64_t minutes = intervals_[index];
        edit([minutes](WeatherSettings& s) { s.intervalMinutes = minutes; });
    };
    layout->addWidget(refreshSection_);

    auto* menuBar = new FormSection(weatherText("In the menu bar"));
    style_ = picker(menuBar, weatherText("Style"));
    style_->onSelect = [this](std::size_t index) {
        // Indices map straight into allWeatherBarFormats, the same order refresh uses to list the
        // styles.
        if (index >= allWeatherBarFormats.size()) return;
        const WeatherBarFormat format = allWeatherBarFormats[index];
        edit([format](WeatherSettings& s) { s.barFormat = format; });
    };
    auto* previewLine = new QWidget;
    auto* line = new QHBoxLayout(previewLine);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(new FormText(weatherText("Preview"), VNTextStyle::body, VNColor::textSecondary));
    line->addStretch(1);
    // Starts with the no-location content; refresh replaces it whenever there is a primary place.
    preview_ = new WeatherBarPreview(WeatherBarContent::noLocation(), renderer_);
    line->addWidget(preview_);
    // The row is kept so refresh can hide it together with the preview.
    previewRow_ = menuBar->add(paddedRow(previewLine));
    layout->addWidget(menuBar);

    auto* units = new FormSection(weatherText("Units"));
    // `rows` is copied into each handler, and `field` is a pointer to a WeatherUnits member, so
    // one lambda serves all four unit pickers; each picker is appended to units_.
    const auto unitPicker = [&](const std::string& label, auto rows, auto field) {
        MenuPicker* control = picker(units, label);
        control->onSelect = [this, rows, field](std::size_t index) {
            if (index >= rows.size()) return;
            const auto value = rows[index].value;
            edit([&](WeatherSettings& s) { s.units.*field = value; });
        };
        units_.push_back(control);
    };
    // The call order fixes units_[0] to [3] as temperature, wind, pressure and distance, which
    // refresh indexes directly.
    unitPicker(weatherText("Temperature"), Rules::temperatureRows(), &WeatherUnits::temperature);
    unitPicker(weatherText("Wind"), Rules::speedRows(), &WeatherUnits::speed);
    unitPicker(weatherKeyedText("weather.pressure", "Pressure"), Rules::pressureRows(),
               &WeatherUnits::pressure);
    unitPicker(weatherText("Distance"), Rules::distanceRows(), &WeatherUnits::distance);
    layout->addWidget(units);
    layout->addStretch(1);
}

// pending_ is cleared first so that a change made during this pass queues a new refresh.
void WeatherSettingsView::refresh() {
    pending_ = false;
    const WeatherSettings settings = inputs_.getSettings();
    // Open-Meteo counts as offered when either the inputs or the server say so.
    const bool offered = inputs_.offersOpenMeteo || (inputs_.server && inputs_.server->offersOpenMeteo);
    const WeatherProviderID described =
        Rules::describedProvider(settings.provider, inputs_.server.get(), offered);

    // A stored interval the described service does not offer falls to its first choice, once per
    // service described; the write comes back through the binding.
    if (normalisedFor_ != described) {
        // Set before the write so that the nested refresh does not normalise again for the same
        // service.
        normalisedFor_ = described;
        const std::int64_t kept = Rules::normalisedInterval(settings.intervalMinutes.value(), described);
        if (kept != settings.intervalMinutes.value()) {
            edit([kept](WeatherSettings& s) { s.intervalMinutes = kept; });
            // The nested pass re-reads the settings with the new interval. Because normalisedFor_
            // now equals `described`, it skips this block unless the described service differs, so
            // the recursion stops after one more pass.
            return refresh();
        }
    }

    const std::string language = WeatherLanguage::code();
    {
        // Showing the stored state is no choice of the user's.
        const QSignalBlocker quiet(show_);
        show_->setChecked(settings.isEnabled);
    }
    showSection_->setFooter(
        {Rules::privacyNote(described, settings.intervalMinutes.value(), inputs_.server.get(), language)});

    services_ = Rules::serviceChoices(offered);
    std::vector<std::string> serviceLabels;
    for (const WeatherProviderID id : services_)
        serviceLabels.push_back(Rules::serviceLabel(id));
    // Any described service other than metNorway selects the openMeteo entry. If that entry is not
    // among services_, serviceIndex stays empty and nothing is shown as chosen.
    const WeatherProviderID shownChoice = described == WeatherProviderID::metNorway
                                              ? WeatherProviderID::metNorway
                                              : WeatherProviderID::openMeteo;
    std::optional<std::size_t> serviceIndex;
    for (std::size_t i = 0; i < services_.size(); ++i)
        if (services_[i] == shownChoice) serviceIndex = i;
    service_->setEntries(serviceLabels, serviceIndex);
    serviceSection_->setFooter(Rules::serviceFooter(described, !ServiceContact::projectContact().empty(),
                                                    ServiceContact::ignoredRunContact()));
    const WeatherProviderInfo& about = info(described);
    // The links are rebuilt only when none exist yet or the attribution URL has changed, so
    // repeated refreshes for the same service keep the same widgets. The old row is first removed
    // from the card and then deleted.
    if (attribution_ == nullptr || attribution_->url() != about.attributionURL) {
        if (linksRow_ != nullptr) {
            serviceSection_->card()->removeRow(linksRow_);
            delete linksRow_;
        }
        attribution_ = new FormLink(about.attribution, about.attributionURL);
        terms_ = new FormLink(weatherText("Terms of use"), about.termsURL);
        auto* links = new QWidget;
        auto* row = new QHBoxLayout(links);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);
        row->addWidget(attribution_);
        row->addWidget(terms_);
        row->addStretch(1);
        linksRow_ = serviceSection_->add(paddedRow(links));
    }

    // intervals_ is rebuilt in row order, so the "Every" picker's indices match it. A stored
    // interval missing from the rows leaves intervalIndex empty.
    const std::vector<Rules::IntervalRow> rows = Rules::intervalRows(described);
    intervals_.clear();
    std::vector<std::string> intervalLabels;
    std::optional<std::size_t> intervalIndex;
    for (const Rules::IntervalRow& row : rows) {
        if (row.minutes == settings.intervalMinutes.value()) intervalIndex = intervals_.size();
        intervals_.push_back(row.minutes);
        intervalLabels.push_back(row.label);
    }
    interval_->setEntries(intervalLabels, intervalIndex);
    refreshSection_->setFooter({Rules::intervalNote(described, language)});

    std::vector<std::string> styles;
    std::optional<std::size_t> styleIndex;
    for (std::size_t i = 0; i < allWeatherBarFormats.size(); ++i) {
        styles.push_back(Rules::title(allWeatherBarFormats[i]));
        if (allWeatherBarFormats[i] == settings.barFormat) styleIndex = i;
    }
    style_->setEntries(styles, styleIndex);

    const WeatherUnits& units = settings.units;
    // units_ indices follow the order of the unitPicker calls in build.
    units_[0]->setEntries(labelsOf(Rules::temperatureRows()),
                          indexOf(Rules::temperatureRows(), units.temperature));
    units_[1]->setEntries(labelsOf(Rules::speedRows()), indexOf(Rules::speedRows(), units.speed));
    units_[2]->setEntries(labelsOf(Rules::pressureRows()), indexOf(Rules::pressureRows(), units.pressure));
    units_[3]->setEntries(labelsOf(Rules::distanceRows()), indexOf(Rules::distanceRows(), units.distance));

    // The preview: the primary place's report from the live weather, else the sample for the place now.
    const WeatherLocation* place = settings.primaryLocation();
    // Hidden without a primary place; the preview content is then left as it was.
    previewRow_->setVisible(place != nullptr);
    if (place != nullptr) {
        const Date now = std::chrono::system_clock::now();
        std::optional<WeatherReport> report;
        // The store's report is used only when a source and an ID are given, the ID parses as a
        // UUID, and the states hold an entry for it. That entry's report may itself be empty.
        if (inputs_.previewSource && inputs_.previewLocationID) {
            const WeatherStateSource::States& states = inputs_.previewSource->states();
            if (const std::optional<UUID> id = UUID::fromString(*inputs_.previewLocationID)) {
                if (const auto state = states.find(*id); state != states.end()) report = state->second.report;
            }
        }
        // The sample report fills any gap, so `report` always holds a value when it is
        // dereferenced on the next line.
        if (!report) report = WeatherPreviewData::report(*place, now);
        preview_->setContent(WeatherBarContent::make(&*report, *place, settings.barFormat, units, now));
    }
}

// The returned builder captures the three references. Each call makes a new LocationsSection on
// the same binding, server, language and executors and hands it to the view as its locations part.
WeatherSettingsPane::FormBuilder weatherSettingsForm(MenuBarRenderer& renderer, Executor& main,
                                                     Executor& background) {
    return [&renderer, &main, &background](const WeatherSettingsPaneInputs& inputs) -> QWidget* {
        LocationsSectionInputs locations;
        locations.settings = WeatherSettingsBinding{inputs.getSettings, inputs.setSettings};
        locations.server = inputs.server;
        locations.language = WeatherLanguage::code();
        locations.main = &main;
        locations.background = &background;
        return new WeatherSettingsView(inputs, renderer, new LocationsSection(std::move(locations)));
    };
}

}  // namespace varnel
