/*
 * Turns the sensors view model into the plain content each dropdown card draws: row lists for
 * temperatures, fans, the power cards and frequency, the unidentified-sensors section, and the
 * column's children. Each builder reads the model, skips rows whose id the model reports hidden,
 * and formats values through SensorsFormat, so the view only lays them out.
 * sensorsDropdownChildren lists the children in default order and calls powerCards to learn which
 * power cards exist. arrangeSensorsCards then reorders the children that carry a card id by a
 * saved order, while notices keep their slots. SensorRowRules holds the row logic that does not
 * depend on drawing.
 */
#include "UI/Sensors/SensorsSections.h"

#include <algorithm>
#include "UI/Dropdown/CardOrdering.h"
#include "UI/Sensors/SensorCardID.h"
#include "UI/Sensors/SensorRowID.h"
#include "UI/Sensors/SensorTexts.h"
#include "UI/Sensors/SensorsFormat.h"
#include "UI/Sensors/SensorsViewModel.h"
#include "UI/ViewModels/EnergyCountersViewModel.h"

namespace varnel {

namespace SensorRowRules {

std::optional<std::string> helpText(bool notUpdating, bool estimated,
                                    const std::optional<std::string>& help) {
    // Not updating wins over everything, and an estimated figure replaces the row's own help.
    // Example: notUpdating false, estimated true, help "x" gives the estimated text, so "x" is
    // dropped.
    if (notUpdating) return SensorTexts::notUpdatingHelp();
    if (!estimated) return help;
    return SensorTexts::estimatedHelp();
}

std::string hintText(const std::optional<std::string>& help, bool pinned) {
    const std::string& action = pinned ? SensorTexts::closesHistory() : SensorTexts::pinsHistory();
    // Without help the hint is only the action. With help "H" on a pinned row it is "H " followed
    // by the closes-history text.
    if (!help) return action;
    return *help + " " + action;
}

bool isOnMenu(const std::optional<Rect>& menuFrame, Point point) noexcept {
    if (!menuFrame) return false;
    // A negative inset grows the frame by menuSlop, and the comparisons below are inclusive, so a
    // point exactly on the grown edge still belongs to the menu.
    const Rect grown = menuFrame->insetBy(-menuSlop);
    return point.x >= grown.x && point.x <= grown.x + grown.width && point.y >= grown.y &&
           point.y <= grown.y + grown.height;
}

}  // namespace SensorRowRules

namespace {

// Copies only id, title and value. Ring, menu, fan index and the help flags keep their defaults,
// and callers add whatever their card needs.
SensorRowContent plainRow(const SensorCardRow& row) {
    SensorRowContent content;
    content.id = row.id;
    content.title = row.title;
    content.value = row.value;
    return content;
}

}  // namespace

std::optional<std::vector<SensorRowContent>> temperatureSectionRows(const SensorsViewModel& model) {
    std::vector<SensorRowContent> rows;
    // Before the first data the card shows a CPU row with an em dash, so it is never empty. As a
    // result, nullopt comes only once data exists and no temperature row is left, whether none was
    // given or all are hidden.
    if (!model.hasData()) {
        SensorRowContent placeholder;
        placeholder.id = SensorRowID::temperature(SensorTemperatureKind::cpu);
        placeholder.title = "CPU";
        placeholder.value = "\u2014";
        rows.push_back(std::move(placeholder));
    }
    for (const SensorTemperatureRow& row : model.temperatures()) {
        std::string id = SensorRowID::temperature(row.kind);
        // Hiding is checked against the same id the row carries, so a row hidden through the menu
        // disappears here on the next build.
        if (model.isHidden(id)) continue;
        SensorRowContent content;
        content.id = std::move(id);
        content.title = title(row.kind);
        content.value = SensorsFormat::temperature(row.maximum, model.unit(), false);
        content.ring = temperatureRing(row.kind, row.maximum);
        rows.push_back(std::move(content));
    }
    if (rows.empty()) return std::nullopt;
    return rows;
}

std::vector<SensorRowContent> fanSectionRows(const SensorsViewModel& model, bool fanControlTakesPart) {
    std::vector<SensorRowContent> rows;
    for (const SensorFanRow& fan : model.fans()) {
        std::string id = SensorRowID::fan(fan.index);
        if (model.isHidden(id)) continue;
        SensorRowContent content;
        content.id = std::move(id);
        content.title = model.fanTitle(fan);
        // Three cases: no reading shows an em dash, a reading that counts as stopped shows the
        // stopped text, and anything else is a formatted rpm.
        if (!fan.rpm)
            content.value = "\u2014";
        else if (SensorFanRow::isStopped(*fan.rpm))
            content.value = SensorTexts::stopped();
        else
            content.value = SensorsFormat::rpm(fan.rpm, false);
        // The menu depends only on fan control taking part, not on whether this fan has a reading.
        content.hasMenu = fanControlTakesPart;
        content.fanIndex = fan.index;
        content.ring = fanRing(fan.level());
        rows.push_back(std::move(content));
    }
    return rows;
}

std::vector<SensorPowerCard> powerCards(const SensorsViewModel& model) {
    std::vector<SensorPowerCard> cards;
    // The split is computed once. Its power rows carry their notUpdating, estimated and help
    // flags, which the adapter and voltage rows never get.
    const SensorsViewModel::PowerAndAdapterRows split = model.powerAndAdapterRows();
    if (!split.power.empty()) {
        SensorPowerCard card{SensorCardID::power, SensorTexts::powerCardTitle(), {}};
        for (const SensorCardRow& row : split.power) {
            SensorRowContent content = plainRow(row);
            content.notUpdating = row.notUpdating;
            content.estimated = row.estimated;
            content.help = row.help;
            card.rows.push_back(std::move(content));
        }
        cards.push_back(std::move(card));
    }
    // Builds a card only when it has rows, with each row copied plain. This is why the adapter and
    // voltage cards never show a tooltip flag.
    const auto plainCard = [&](std::string_view id, std::string title,
                               const std::vector<SensorCardRow>& rows) {
        if (rows.empty()) return;
        SensorPowerCard card{id, std::move(title), {}};
        for (const SensorCardRow& row : rows)
            card.rows.push_back(plainRow(row));
        cards.push_back(std::move(card));
    };
    // The call order fixes the card order: power, then adapter, then voltage.
    plainCard(SensorCardID::adapter, SensorTexts::powerAdapterCardTitle(), split.adapter);
    plainCard(SensorCardID::voltage, SensorTexts::voltageCardTitle(), model.voltageRows());
    return cards;
}

SensorFrequencySection frequencySection(const SensorsViewModel& model) {
    SensorFrequencySection section;
    // A machine that exposes no energy counters can never give the CPU's frequency and power (the
    // source's notice above the cards says so): neither "Show" nor "Hide" nor a CPU row is offered
    // there, whatever the stored switch says. Where the counters need an administrator, they stay,
    // and the notice names the switch that brings them.
    const bool offered = offersCPUFrequencyAndPower(model.energyCounters());
    // Button table: counters offered and CPU shown gives Hide; offered and not shown gives Show;
    // not offered gives neither.
    const bool showsCPU = offered && model.showsCPUPerformance();
    section.showsHideButton = showsCPU;
    section.showsShowButton = offered && !model.showsCPUPerformance();
    // The buttons are decided before this return, so a card without rows still offers Show or
    // Hide.
    if (!model.hasFrequencyRows()) return section;
    if (showsCPU) {
        for (const SensorFrequencyRow& entry : model.cpuFrequencies()) {
            std::string id = SensorRowID::cpuFrequency(entry.id);
            if (model.isHidden(id)) continue;
            SensorRowContent content;
            content.id = std::move(id);
            content.title = SensorTexts::clusterCores(entry);
            content.value = SensorsFormat::frequency(entry.hertz, false);
            section.rows.push_back(std::move(content));
        }
    }
    // The GPU row does not depend on the CPU switch; it needs only a reading and not being hidden.
    if (const auto& gpu = model.gpuFrequency(); gpu && !model.isHidden(SensorRowID::gpuFrequency)) {
        SensorRowContent content;
        content.id = std::string(SensorRowID::gpuFrequency);
        content.title = "GPU";
        content.value = SensorsFormat::frequency(gpu->hertz, false);
        section.rows.push_back(std::move(content));
    }
    return section;
}

SensorOthersSection othersSection(const SensorsViewModel& model) {
    SensorOthersSection section;
    // Collapsed leaves the default showButton content with no Hide button.
    if (!model.isOthersExpanded()) return section;
    section.showsHideButton = true;
    // A null list means the search has not finished, which shows searching; an empty list means it
    // finished and found nothing.
    const std::vector<SensorOtherRow>* rows = model.others().foundRows();
    if (!rows) {
        section.content = SensorOthersSection::Content::searching;
    } else if (rows->empty()) {
        section.content = SensorOthersSection::Content::noMoreSensors;
    } else {
        section.content = SensorOthersSection::Content::list;
        // A sensor without a name is labelled by the unidentified-sensor text built from its key.
        for (const SensorOtherRow& row : *rows)
            section.lines.push_back({row.key, row.name ? *row.name : SensorTexts::unidentifiedSensor(row.key),
                                     SensorsFormat::temperature(row.celsius, model.unit(), false)});
    }
    return section;
}

std::vector<SensorsDropdownChild> sensorsDropdownChildren(const SensorsViewModel& model) {
    using Kind = SensorsDropdownChild::Kind;
    std::vector<SensorsDropdownChild> children;
    // Notices come first and carry no card id, so arrangeSensorsCards leaves them where they are.
    for (const std::string& notice : model.notices())
        children.push_back({Kind::notice, std::nullopt, notice});
    children.push_back({Kind::gauges, SensorCardID::gauges, {}});
    // Only the fans card depends on data here; gauges, temperatures, frequency and others are
    // always listed.
    if (!model.fans().empty()) children.push_back({Kind::fans, SensorCardID::fans, {}});
    children.push_back({Kind::temperatures, SensorCardID::temperatures, {}});
    // powerCards is run only to learn which of the three cards have rows. Any id that is neither
    // power nor adapter is taken as voltage.
    for (const SensorPowerCard& card : powerCards(model)) {
        const Kind kind = card.cardID == SensorCardID::power     ? Kind::power
                          : card.cardID == SensorCardID::adapter ? Kind::adapter
                                                                 : Kind::voltage;
        children.push_back({kind, card.cardID, {}});
    }
    children.push_back({Kind::frequency, SensorCardID::frequency, {}});
    children.push_back({Kind::others, SensorCardID::others, {}});
    return children;
}

std::vector<SensorsDropdownChild> arrangeSensorsCards(std::vector<SensorsDropdownChild> children,
                                                      const std::vector<std::string>& savedOrder) {
    // ids holds one entry per child, none for a notice, so the slots computed from it line up with
    // children by index.
    CardOrdering::IDs present;
    std::vector<std::optional<std::string>> ids;
    for (const SensorsDropdownChild& child : children) {
        ids.push_back(child.cardID ? std::optional<std::string>(*child.cardID) : std::nullopt);
        if (child.cardID) present.emplace_back(*child.cardID);
    }
    // The loop below reads placed at every index of children, so slots gives one entry for each
    // entry of ids.
    const auto placed = CardOrdering::slots(ids, CardOrdering::arrange(present, savedOrder));
    std::vector<SensorsDropdownChild> arranged;
    for (std::size_t i = 0; i < children.size(); ++i) {
        // An empty slot keeps a notice in place. A card child there is dropped because arrange did
        // not place it.
        if (!placed[i]) {
            if (!children[i].cardID) arranged.push_back(children[i]);
            continue;
        }
        // Copies the whole child that carries the placed id, kind included, so a card moves with
        // its kind.
        const auto card = std::find_if(children.begin(), children.end(),
                                       [&](const auto& child) { return child.cardID == *placed[i]; });
        arranged.push_back(*card);
    }
    return arranged;
}

}  // namespace varnel
