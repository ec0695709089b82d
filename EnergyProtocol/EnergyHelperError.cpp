/*
 * Converts an EnergyHelperError to and from its raw text. toString switches over the five cases,
 * and parsing uses caseFromRawText over allEnergyHelperErrors, so that array decides which texts
 * parse.
 */
#include "EnergyProtocol/EnergyHelperError.h"

#include "Foundation/RawText.h"

namespace varnel {

std::string_view toString(EnergyHelperError error) noexcept {
    switch (error) {
        case EnergyHelperError::unsupportedProtocol:
            return "unsupportedProtocol";
        case EnergyHelperError::unsupportedSystem:
            return "unsupportedSystem";
        case EnergyHelperError::unavailable:
            return "unavailable";
        case EnergyHelperError::rateLimited:
            return "rateLimited";
        case EnergyHelperError::notConsoleUser:
            return "notConsoleUser";
    }
    // Reached only for a value outside the five cases, such as a cast byte, which then reads as
    // unavailable.
    return "unavailable";
}

std::optional<EnergyHelperError> energyHelperErrorFromString(std::string_view text) noexcept {
    return caseFromRawText(text, allEnergyHelperErrors);
}

}  // namespace varnel
