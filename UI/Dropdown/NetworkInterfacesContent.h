#pragma once

#include <optional>
#include <string>
#include <vector>
#include "UI/Dropdown/FigureColumns.h"
#include "UI/Values/ColorPair.h"
#include "UI/Values/InterfaceKind.h"
#include "UI/Values/NetworkUnit.h"

namespace varnel {

class NetworkViewModel;

/// What the network interfaces card shows, worked out from the model on each evaluation. Every text
/// is localised and shown verbatim; a colour of none is the primary text colour.
struct NetworkInterfacesContent {
    /// The trailing label of the title row: the primary interface's name and kind symbol.
    struct Trailing {
        std::string name;
        std::string symbol;
        friend bool operator==(const Trailing&, const Trailing&) = default;
    };
    /// One interface row. `address` is the text to copy, none when there is nothing to copy (the
    /// row then reads "No address").
    struct Row {
        std::string id;
        std::string symbol;
        bool tinted = false;  ///< drawn in the network colour rather than the secondary text colour
        std::string name;     ///< "<displayName> (<id>)"
        std::optional<std::string> address;
        std::string addressAccessibilityName;  ///< "<id> local IP"
        std::string inRate;
        std::string outRate;
        friend bool operator==(const Row&, const Row&) = default;
    };
    /// What the public address row shows, the first matching case winning.
    enum class PublicKind {
        turnOn,    ///< the lookup is off: a button that opens the network settings
        tryAgain,  ///< the lookup failed: a button that asks for a new lookup
        text,      ///< a plain text ("Looking up…", "—")
        copyable,  ///< the address, copied on a click
    };
    struct Public {
        PublicKind kind = PublicKind::text;
        std::string text;
        std::optional<AdaptiveColor> color;
        friend bool operator==(const Public&, const Public&) = default;
    };

    FigureColumns columns;
    std::optional<Trailing> trailing;
    /// The text in place of the column header while there are no interfaces, else none.
    std::optional<std::string> emptyText;
    std::vector<Row> rows;
    Public publicAddress;
    std::string sessionIn;
    std::string sessionOut;

    friend bool operator==(const NetworkInterfacesContent&, const NetworkInterfacesContent&) = default;
};

/// The columns of the interfaces card: download and upload for `unit`, wide enough also for the
/// storage text of 88,800,000 bytes, so that rates and session totals line up.
FigureColumns networkInterfacesColumns(NetworkUnit unit);

/// The card's content for the model, the user's public-address preference and the rate unit.
NetworkInterfacesContent networkInterfacesContent(const NetworkViewModel& model, bool publicAddressEnabled,
                                                  NetworkUnit unit);

}  // namespace varnel
