/*
 * Builds the interfaces card from the network model: the columns, the trailing label of the
 * interface marked primary, one row per interface in model order, the public address row and the
 * session totals. Texts are localised, and missing figures read as an em dash.
 */
#include "UI/Dropdown/NetworkInterfacesContent.h"

#include <variant>
#include "Foundation/TextCatalog.h"
#include "UI/Dropdown/FlowFigureContent.h"
#include "UI/Dropdown/OrderedArguments.h"
#include "UI/Values/UnicodeText.h"
#include "UI/Values/VNColor.h"
#include "UI/Values/VNFormat.h"
#include "UI/Values/ValueCopy.h"
#include "UI/ViewModels/NetworkViewModel.h"

namespace varnel {

namespace {
// The em dash shown for any figure that is not available.
constexpr std::string_view missingFigure = "\u2014";

// The cases are tested in order and the first match wins: lookup off, then failed, then loading,
// then a copyable address, else the dash. The address case has no colour, so it draws in the
// primary text colour.
NetworkInterfacesContent::Public publicRow(const NetworkViewModel& model, bool enabled) {
    using Kind = NetworkInterfacesContent::PublicKind;
    if (!enabled) return {Kind::turnOn, tr("Off · Turn On…", "Off · Turn On…"), VNColor::textSecondary};
    const PublicAddressState& state = model.publicAddress();
    if (std::holds_alternative<PublicAddressState::Failed>(state.state()))
        return {Kind::tryAgain, tr("No response · Try Again", "No response · Try Again"),
                VNColor::warningText};
    if (std::holds_alternative<PublicAddressState::Loading>(state.state()))
        return {Kind::text, tr("Looking up…", "Looking up…"), VNColor::textSecondary};
    if (auto address = ValueCopy::copyable(state)) return {Kind::copyable, *address, std::nullopt};
    return {Kind::text, std::string(missingFigure), VNColor::textSecondary};
}
}  // namespace

FigureColumns networkInterfacesColumns(NetworkUnit unit) {
    return FigureColumns::downloadUpload(unit, {VNFormat::text(VNFormat::figureStorage(88'800'000))});
}

NetworkInterfacesContent networkInterfacesContent(const NetworkViewModel& model, bool publicAddressEnabled,
                                                  NetworkUnit unit) {
    NetworkInterfacesContent content;
    content.columns = networkInterfacesColumns(unit);
    const auto& interfaces = model.interfaces();
    // The card's own rule: only an interface marked primary labels the card (the model's `primary`
    // falls back to the first interface, which would label a card that has no primary one).
    for (const NetworkInterfaceInfo& info : interfaces) {
        // The first interface marked primary wins. When none is marked, there is no trailing
        // label.
        if (!info.isPrimary) continue;
        content.trailing =
            NetworkInterfacesContent::Trailing{info.displayName, std::string(symbolName(info.kind))};
        break;
    }
    // The empty text separates "data, but no interfaces" from "no reading yet". With interfaces
    // present, it stays none.
    if (interfaces.empty())
        content.emptyText = model.hasData() ? tr("No active interfaces", "No active interfaces")
                                            : tr("No data yet", "No data yet");
    content.rows.reserve(interfaces.size());
    for (const NetworkInterfaceInfo& info : interfaces) {
        NetworkInterfacesContent::Row row;
        row.id = info.id;
        row.symbol = std::string(symbolName(info.kind));
        row.tinted = info.isPrimary;
        // The two placeholders take the display name, then the id, for example "Ethernet (eth0)".
        row.name = withArguments(tr("%@ (%@)", "%@ (%@)", "Interface name and its system name"),
                                 {info.displayName, info.id});
        // When there is no copyable local address, the value is none and the row reads "No
        // address".
        row.address = ValueCopy::copyable(info.localAddress);
        row.addressAccessibilityName = substituted(tr("%@ local IP", "%@ local IP"), "%@", info.id);
        row.inRate = flowRateText(info.inRate, unit, true);
        row.outRate = flowRateText(info.outRate, unit, true);
        content.rows.push_back(std::move(row));
    }
    content.publicAddress = publicRow(model, publicAddressEnabled);
    // Session totals appear only with data. Otherwise both read as the dash.
    if (model.hasData()) {
        content.sessionIn = VNFormat::storage(model.sessionIn());
        content.sessionOut = VNFormat::storage(model.sessionOut());
    } else {
        content.sessionIn = content.sessionOut = std::string(missingFigure);
    }
    return content;
}

}  // namespace varnel
