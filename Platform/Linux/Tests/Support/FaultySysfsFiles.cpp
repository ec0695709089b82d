/*
 * Stages driver faults, read from a JSON table, on top of the real files of a KernelSysfsFiles.
 * Each read or write first collects the faults that match the file's path and counts one operation
 * on every vanishing fault among them. It then fails, answers with staged text, or passes through
 * to the real files. A fault's operation counter is shared by every file the fault matches. A
 * per-file State, indexed by the same number as files_, remembers whether the file was written,
 * its content from before that write and the reads since.
 */
#include "Platform/Linux/Tests/Support/FaultySysfsFiles.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cerrno>

namespace varnel::test {

std::unique_ptr<FaultySysfsFiles> FaultySysfsFiles::fromJSON(std::string_view table) {
    // Parsing with exceptions off gives a discarded value for bad JSON instead of throwing.
    const nlohmann::json document = nlohmann::json::parse(table, nullptr, false);
    if (document.is_discarded() || !document.contains("faults")) {
        ADD_FAILURE() << "fault table does not parse: " << table;
        return nullptr;
    }
    std::unique_ptr<FaultySysfsFiles> files(new FaultySysfsFiles());
    for (const nlohmann::json& entry : document["faults"]) {
        Fault fault;
        // A missing "file" leaves it empty, and faultsOf then matches the fault to every path.
        fault.file = entry.value("file", "");
        if (entry.contains("refuseWrites")) fault.refuseWrites = entry["refuseWrites"].get<int>();
        if (entry.contains("readBack")) fault.readBack = entry["readBack"].get<std::string>();
        if (entry.contains("vanishAfter")) fault.vanishAfter = entry["vanishAfter"].get<int>();
        // The default 0 never hands back old text, because readsSinceWrite is already 1 at the
        // first read after a write.
        fault.showWrittenFromRead = entry.value("showWrittenFromRead", 0);
        files->faults_.push_back(std::move(fault));
    }
    return files;
}

std::size_t FaultySysfsFiles::add(std::string path) {
    states_.emplace_back();
    return files_.add(std::move(path));
}

std::vector<FaultySysfsFiles::Fault*> FaultySysfsFiles::faultsOf(std::size_t file) {
    std::vector<Fault*> matched;
    const std::string& path = files_.path(file);
    for (Fault& fault : faults_) {
        // Prefixing "/" keeps "fan1_target" from matching a path ending in "xfan1_target".
        if (fault.file.empty() || path.ends_with("/" + fault.file)) matched.push_back(&fault);
    }
    return matched;
}

bool FaultySysfsFiles::vanished(const std::vector<Fault*>& faults) {
    bool gone = false;
    for (Fault* fault : faults) {
        if (!fault->vanishAfter) continue;
        // The check comes before the count, so vanishAfter 3 lets operations 0, 1 and 2 through
        // and fails the fourth and every one after it. The loop does not stop early, so each
        // vanishing fault counts every call, failed ones included.
        if (fault->operations >= *fault->vanishAfter) gone = true;
        ++fault->operations;
    }
    return gone;
}

std::expected<std::string, int> FaultySysfsFiles::read(std::size_t file) {
    const std::vector<Fault*> faults = faultsOf(file);
    if (vanished(faults)) return std::unexpected(ENODEV);
    State& state = states_[file];
    // Before any write, reads go straight to the real file.
    if (state.written) {
        ++state.readsSinceWrite;
        for (const Fault* fault : faults) {
            // The first matched fault in table order that applies wins. With showWrittenFromRead
            // 3, reads 1 and 2 after a write give the old text and read 3 gives the real file.
            if (fault->readBack) return *fault->readBack;
            if (state.readsSinceWrite < fault->showWrittenFromRead) return state.before;
        }
    }
    return files_.read(file);
}

std::expected<void, int> FaultySysfsFiles::write(std::size_t file, std::string_view text) {
    const std::vector<Fault*> faults = faultsOf(file);
    if (vanished(faults)) return std::unexpected(ENODEV);
    for (const Fault* fault : faults)
        if (fault->refuseWrites) return std::unexpected(*fault->refuseWrites);
    State& state = states_[file];
    // The content is taken before the real write; an unreadable file counts as empty.
    state.before = files_.read(file).value_or("");
    state.written = true;
    state.readsSinceWrite = 0;
    return files_.write(file, text);
}

}  // namespace varnel::test
