/*
 * Assembles the weather dropdown in its constructor. When WeatherPopoverRules judges the state
 * usable, it adds the current-conditions card, then the hourly strip and the daily cards only when
 * their data are non-empty, each wrapped by popoverCard under its card ID. Otherwise the
 * placeholder is the only card. The footer is built in both cases and goes, with the cards, to a
 * PopoverContainer, which sits inside FitOrScroll when a maximum height is given. The pieces are
 * kept in members for the accessors, and the ones not built stay null.
 */
#include "UI/Qt/Weather/WeatherPopover.h"

#include <QVBoxLayout>
#include "Foundation/LocaleSource.h"
#include "Foundation/SystemTimeZones.h"
#include "Foundation/WeatherTexts.h"
#include "UI/Qt/Dropdown/Card.h"
#include "UI/Qt/Dropdown/FitOrScroll.h"
#include "UI/Qt/Dropdown/PopoverContainer.h"
#include "UI/Qt/Dropdown/ReorderableCards.h"
#include "UI/Qt/Weather/DailyCards.h"
#include "UI/Qt/Weather/HourlyStrip.h"
#include "UI/Qt/Weather/WeatherAccessible.h"
#include "UI/Qt/Weather/WeatherFooter.h"
#include "UI/Qt/Weather/WeatherHeader.h"
#include "UI/Qt/Weather/WeatherPlaceholder.h"
#include "UI/Weather/WeatherPopoverRules.h"
#include "Weather/Service/WeatherProviderInfo.h"
#include "Weather/WeatherReportQueries.h"

namespace varnel {

WeatherPopover::WeatherPopover(const WeatherPopoverInputs& inputs, QWidget* parent) : QWidget(parent) {
    WeatherAccessible::install();
    const WeatherLocation& location = inputs.location;
    const bool still = inputs.environment.weatherStaticRendering;
    const WeatherPopoverActions& actions = inputs.actions;
    const std::string zoneID = location.timeZoneID;
    const std::string locale = LocaleSource::current().name();
    // Null when the inputs hold no state; isUsable and the provider choice below both take this
    // pointer.
    const WeatherState* state = inputs.state ? &*inputs.state : nullptr;

    std::vector<QWidget*> cards;
    if (WeatherPopoverRules::isUsable(state, inputs.now)) {
        // Dereferenced without a check: this branch relies on isUsable having returned true only
        // for a non-null state with a report.
        const WeatherReport& report = *state->report;
        auto* current = new Card(std::nullopt);
        header_ = new WeatherHeader(location, inputs.locations, actions.select, report, inputs.settings.units,
                                    inputs.now, still);
        current->addContent(header_);
        cards.push_back(popoverCard(current, std::string(WeatherPopoverRules::CardID::current)));

        const std::string id = location.id.text();
        const Date now = inputs.now;
        std::vector<HourColumn> columns = HourColumn::of(report, zoneID, now, locale);
        // No hour columns means no hours card at all, and hours_ stays null.
        if (!columns.empty()) {
            std::optional<HourlyStrip::Open> open;
            if (actions.showDay)
                open = [show = *actions.showDay, id, now](const std::string& anchor) {
                    show(id, now, anchor);
                };
            hours_ = new HourlyStrip(std::move(columns), inputs.settings.units,
                                     LabelText::verbatim(weatherText("Next hours")), std::move(open),
                                     inputs.environment);
            cards.push_back(popoverCard(hours_, std::string(WeatherPopoverRules::CardID::hours)));
        }
        const std::vector<DailyForecast> days =
            daysFrom(report, now, *SystemTimeZones::shared().zoneOrUTC(zoneID));
        if (!days.empty()) {
            std::optional<DailyCards::Open> open;
            if (actions.showDay)
                open = [show = *actions.showDay, id](const DailyForecast& day, const std::string& anchor) {
                    show(id, day.date, anchor);
                };
            days_ = new DailyCards(days, zoneID, inputs.settings.units, now, inputs.highlightedDay,
                                   std::move(open), inputs.environment);
            cards.push_back(popoverCard(days_, std::string(WeatherPopoverRules::CardID::days)));
        }
    } else {
        // Unlike the cards above, the placeholder is not passed through popoverCard, so it carries
        // no card ID.
        placeholder_ = new WeatherPlaceholder(location, inputs.locations, actions.select, inputs.state,
                                              inputs.now, still);
        cards.push_back(placeholder_);
    }

    // A report that exists but is not usable still names the footer's provider; only without any
    // report does the configured provider apply.
    const WeatherProviderID provider =
        state && state->report ? state->report->provider : inputs.settings.provider;
    WeatherFooter::Refresh refresh;
    // The wrapper binds this location's ID into the refresh action; without a refresh action the
    // footer gets an empty Refresh.
    if (actions.refresh) {
        refresh = [refresh = actions.refresh,
                   id = location.id.text()]() -> std::optional<ManualRefreshResult> { return refresh(id); };
    }
    footer_ = new WeatherFooter(location, inputs.state, info(provider), inputs.now, std::move(refresh),
                                actions.openSettings, still, inputs.refreshNote);
    container_ = new PopoverContainer(ModuleKind::weather, std::move(cards), footer_, inputs.environment,
                                      inputs.updateCards);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // With a height limit the container is wrapped in FitOrScroll; without one it is laid out
    // directly.
    if (inputs.maxHeight)
        layout->addWidget(new FitOrScroll(*inputs.maxHeight, container_));
    else
        layout->addWidget(container_);
}

}  // namespace varnel
