#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>
#include "UI/MenuBar/MenuBarSnapshot.h"

namespace varnel {

/// A snapshot with the name its picture is saved under.
struct NamedBarSnapshot {
    std::string name;
    MenuBarSnapshot snapshot;
};

/// Reads snapshots written by hand for developer tools and picture tests, in this form:
///
///   {"snapshots": [{"name": "cpu-ring", "kind": "cpu", "scale": 2, "updateDot": false,
///                   "parts": [{"type": "ring", "percent": 42, "tone": "primary"}, …]}]}
///
/// `kind` (a module kind's raw value, default "cpu"), `scale` (default 2) and `updateDot` (default
/// false) may be left out. A part names its case in `type` and its payload in the case's field names:
/// symbol {name, tone}; columns, area {series: [series]}; line {series}; mirror {up, down};
/// ring {percent}; cores, coreGroups {heights, levels, tones}; level {fill, tone}; composition
/// {segments: [{width, tone}]}; battery {fill, state, tone}; text {value, template}; stacked {top,
/// bottom, template}; single {line, template}; labeled {items: [{label, labelTone, value}], template};
/// labeledBars {items: [{label, labelTone, fill, fillTone}]}; statusDot {on, tone}. A series is
/// {heights, tone, slots (default 60)}, with 255 for a missing sample; a line {label, labelTone,
/// value}. Tones are "primary", "secondary", "track" or a palette colour's raw value (default
/// "primary"); an absent or null optional value is none. Names may hold only letters, digits, '-',
/// '_' and '.', and never start with '.', so they are safe as file names.
///
/// The error text names the snapshot and the part that could not be read.
std::expected<std::vector<NamedBarSnapshot>, std::string> readBarSnapshots(std::string_view json);

}  // namespace varnel
