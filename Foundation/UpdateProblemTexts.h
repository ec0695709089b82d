#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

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
    /// A signed feed refused because the settings, where its sequence is kept, cannot be saved:
    /// after a restart an older feed could be taken.
    settingsNotSaved,
    failed,
};

inline constexpr std::array<UpdateProblem, 9> allUpdateProblems{
    UpdateProblem::noConnection, UpdateProblem::serverNotResponding, UpdateProblem::insecureConnection,
    UpdateProblem::notPublished, UpdateProblem::invalidSignature,    UpdateProblem::invalidFeed,
    UpdateProblem::outdatedFeed, UpdateProblem::settingsNotSaved,    UpdateProblem::failed};

/// The localised title, by whether an update was found, downloading or waiting when the problem
/// arose (`duringUpdate`), e.g. "Couldn’t check for updates" / "Couldn’t download the update".
std::string title(UpdateProblem problem, bool duringUpdate);

/// The localised explanation, e.g. "There’s no internet connection."
std::string detailText(UpdateProblem problem);

/// The localised explanation of `settingsNotSaved` with its cause as the settings store gave it
/// (the file and the errno: "writing …/defaults.json.tmp: EROFS (Read-only file system)") and what
/// to do; `detailText` when the cause is empty.
std::string settingsNotSavedDetail(std::string_view cause);

}  // namespace varnel
