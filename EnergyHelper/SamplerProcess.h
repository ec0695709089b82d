#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

#include "EnergyHelper/RefresherEffects.h"

namespace varnel {

/// Starts one run of the measurement tool at `path` as
///
///     <path> --samplers cpu_power -i 2000 -n 60
///
/// (60 samples 2000 ms apart: a run lasts 120 s) with an empty environment, in "/", standard input
/// from /dev/null and its output to /dev/null, no other descriptor (every one from 3 on is closed
/// in the child), every signal at its default action, an empty signal mask, and nice 10 (a
/// utility's share of the processor; the calling thread's own priority is left alone). Its
/// process id, or -1 when the spawn failed.
pid_t spawnSampler(const std::string& path);

/// How the child `pid` ended, reaping it, or nullopt when it has not ended (or is no child of
/// ours): waitpid without waiting.
std::optional<ChildExit> childExitStatus(pid_t pid);

}  // namespace varnel
