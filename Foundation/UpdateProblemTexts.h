#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace varnel {

/// What a failed check or update means to the user, in this order.
enum class UpdateProblem : std::uint8_t {
    noConnection,
    serverNotResponding,
    insecureConnection,
    notPublished,
    invalidSignature,
    invalidFeed,
    /// A signed feed older than one taken before (a replay), or too old for an automatic check.
    outdatedFeed,
    failed,
};

inline constexpr std::array<UpdateProblem, 8> allUpdateProblems{
    UpdateProblem::noConnection,       UpdateProblem::serverNotResponding,
    UpdateProblem::insecureConnection, UpdateProblem::notPublished,
    UpdateProblem::invalidSignature,   UpdateProblem::invalidFeed,
    UpdateProblem::outdatedFeed,       UpdateProblem::failed};

/// The localised title, by whether an update was found, downloading or waiting when the problem
/// arose (`duringUpdate`), e.g. "Couldn’t check for updates" / "Couldn’t download the update".
std::string title(UpdateProblem problem, bool duringUpdate);

/// The localised explanation, e.g. "There’s no internet connection."
std::string detailText(UpdateProblem problem);

}  // namespace varnel
