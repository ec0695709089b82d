/*
 * Binds the IOReport entry points by name into the std::function fields of an IOReportLibrary.
 * Binding stops at the first symbol that cannot be bound, and the error carries that symbol's
 * name.
 */
#include "Sensors/Access/IOReportLibrary.h"

namespace varnel {
namespace {

template <class Signature>
bool bindOne(const SymbolLibrary& library, std::string_view name, std::function<Signature>& field,
             std::optional<IOReportLibrary::MissingSymbol>& missing) {
    // Once one symbol is missing, later calls neither look up nor bind anything, so the first
    // failure is the one reported.
    if (missing) return false;
    if (auto bound = bindSymbol<Signature>(library, name)) {
        field = std::move(*bound);
        return true;
    }
    missing = IOReportLibrary::MissingSymbol{std::string(name)};
    return false;
}

}  // namespace

std::expected<IOReportLibrary, IOReportLibrary::MissingSymbol> IOReportLibrary::bind(
    const SymbolLibrary& library) {
    IOReportLibrary bound;
    std::optional<MissingSymbol> missing;
    const auto* names = symbolNames;
    // Each index must match the field's place in symbolNames. A shifted index would bind a
    // different symbol, or fail to bind it when the signature differs.
    bindOne(library, names[0], bound.copyChannelsInGroup, missing);
    bindOne(library, names[1], bound.createSubscription, missing);
    bindOne(library, names[2], bound.createSamples, missing);
    bindOne(library, names[3], bound.createSamplesDelta, missing);
    bindOne(library, names[4], bound.channelName, missing);
    bindOne(library, names[5], bound.channelUnit, missing);
    bindOne(library, names[6], bound.channelFormat, missing);
    bindOne(library, names[7], bound.simpleInteger, missing);
    bindOne(library, names[8], bound.stateCount, missing);
    bindOne(library, names[9], bound.stateName, missing);
    bindOne(library, names[10], bound.stateResidency, missing);
    if (missing) return std::unexpected(std::move(*missing));
    return bound;
}

}  // namespace varnel
