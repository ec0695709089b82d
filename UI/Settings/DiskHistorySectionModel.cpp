/*
 * Turns the disk-history view model's state into the localized rows and texts of the "History on
 * disk" settings section. It also passes the section's switch, picker and confirmation answers
 * back to the view model's actions. Free functions each render one piece of text or one decision,
 * and `content()` calls them on every read to assemble the whole section. The only state kept here
 * is `confirmsDeletion_`. `requestDeletion` sets it and `answer` clears it, so a deletion needs
 * those two calls in that order.
 */
#include "UI/Settings/DiskHistorySectionModel.h"

#include <cstring>
#include <variant>

#include "Foundation/LocaleSource.h"

#include "Foundation/TextCatalog.h"
#include "UI/Values/DateFormatters.h"
#include "UI/Values/UnicodeText.h"
#include "UI/Values/VNFormat.h"

namespace varnel {

namespace {

using HistorySize = DiskHistoryViewModel::Size;
using Retention = DiskHistoryViewModel::Retention;

// Translator context shared by every text of this section, so the catalog can tell these strings
// apart from the same English used elsewhere.
constexpr std::string_view diskHistorySection = "Settings, Performance, History on disk";

// Uses the English text both as the catalog key and as its fallback, under this section's context.
std::string diskHistoryText(std::string_view english) { return tr(english, english, diskHistorySection); }

// The bytes a size names: those on disk, or those a failed deletion left.
std::optional<std::int64_t> bytesOf(const HistorySize& size) {
    if (const auto* bytes = std::get_if<HistorySize::Bytes>(&size.value())) return bytes->bytes;
    if (const auto* failed = std::get_if<HistorySize::Failed>(&size.value())) return failed->left;
    // Every other alternative carries no count, so callers show a word instead or disable the
    // delete button.
    return std::nullopt;
}

std::string storage(std::int64_t bytes) {
    // The storage formatter takes a floating figure, hence the conversion.
    return VNFormat::text(VNFormat::figureStorage(static_cast<double>(bytes)));
}

}  // namespace

std::optional<std::string> diskHistorySizeText(const std::optional<HistorySize>& size) {
    // No size reported yet gives no text at all, leaving the row's value empty.
    if (!size) return std::nullopt;
    // Checked before the word states so that a failed deletion shows the bytes it left rather than
    // a word.
    if (const auto bytes = bytesOf(*size)) return storage(*bytes);
    if (std::holds_alternative<HistorySize::Calculating>(size->value()))
        return diskHistoryText("Calculating\u2026");
    if (std::holds_alternative<HistorySize::Nothing>(size->value())) return diskHistoryText("Nothing saved");
    // Reached by any alternative not matched above, which is the Deleting state.
    return diskHistoryText("Deleting\u2026");
}

bool canDeleteDiskHistory(const std::optional<HistorySize>& size) {
    const auto bytes = size ? bytesOf(*size) : std::nullopt;
    // A size of zero bytes disables the button just as calculating, nothing saved or deleting do:
    // bytes(0) gives false, and failed(left: 3) gives true.
    return bytes && *bytes >= 1;
}

std::string diskHistoryWriteNote(const DiskHistoryViewModel& model) {
    // Formatted once and used by whichever of the two sentences is chosen.
    const std::string interval = VNFormat::duration(model.writeInterval(), false, true);
    // The typical size is looked up per retention; with no entry for the chosen one, the shorter
    // sentence without a size is used.
    const auto typical = model.typicalSize().find(model.retention());
    if (typical == model.typicalSize().end())
        return substituted(
            diskHistoryText(
                "Writes to disk every %@, in one go. Anything older than you choose is deleted on its own."),
            "%@", interval);
    // The placeholders are positional so a translation may reorder them, and each one is replaced
    // by its own call. For example, "5 min", "7 days" and 120 MB give "…every 5 min, in one go;
    // keeping 7 days, it takes up about 120 MB…".
    std::string note = diskHistoryText(
        "Writes to disk every %1$@, in one go; keeping %2$@, it takes up about %3$@. Anything older is "
        "deleted "
        "on its own.");
    note = substituted(std::move(note), "%1$@", interval);
    note = substituted(std::move(note), "%2$@", DiskHistoryViewModel::title(model.retention()));
    return substituted(std::move(note), "%3$@", storage(typical->second));
}

std::string diskHistoryStorageProblemText(const DiskHistoryViewModel::StorageProblem& problem) {
    using Refusal = DiskHistoryViewModel::StorageRefusal;
    std::string reason;
    // The switch has no default, so a refusal outside these five cases leaves `reason` empty and
    // the message ends after the colon.
    switch (problem.refusal) {
        case Refusal::symbolicLink:
            reason = diskHistoryText("its folder %@ is a symbolic link, which Varnel doesn\u2019t follow.");
            break;
        case Refusal::notAFolder:
            reason = diskHistoryText("something other than a folder is at %@.");
            break;
        case Refusal::otherOwner:
            reason = diskHistoryText("its folder %@ belongs to another user.");
            break;
        case Refusal::notPrivate:
            reason = diskHistoryText("its folder %@ can\u2019t be made private to you.");
            break;
        case Refusal::unreachable:
            reason = diskHistoryText("its folder %@ can\u2019t be opened.");
            break;
    }
    // The folder is first put into the reason, and the finished reason then fills the outer
    // sentence's one placeholder.
    return substituted(diskHistoryText("History on disk is off: %@"), "%@",
                       substituted(std::move(reason), "%@", problem.folder));
}

std::string diskHistoryWriteFailureText(const DiskHistoryViewModel::WriteFailure& failure) {
    std::string cause;
    // An error number of zero means there is no system error, only a refused folder, so there is
    // nothing for the system to describe.
    if (failure.errorNumber == 0) {
        cause = diskHistoryText("its folder can\u2019t be used");
    } else {
        // The system's own English text, and the error's name, which anyone can look up.
        const char* description = ::strerrordesc_np(failure.errorNumber);
        const char* name = ::strerrorname_np(failure.errorNumber);
        // An unknown number falls back to its decimal digits, so the message still carries
        // something to look up.
        cause = description != nullptr ? description : std::to_string(failure.errorNumber);
        // The name is added in parentheses only when it is known.
        if (name != nullptr) cause += std::string(" (") + name + ")";
    }
    std::string text = diskHistoryText("The last write, at %1$@, failed: %2$@.");
    text = substituted(std::move(text), "%1$@",
                       DateFormatters::format(failure.at, "dMMMjmm", "", LocaleSource::current().name()));
    return substituted(std::move(text), "%2$@", cause);
}

DiskHistoryConfirmation diskHistoryConfirmation() {
    // The four texts in the struct's field order: title, message, destructive button, cancel
    // button.
    return {
        diskHistoryText("Delete the saved history?"),
        diskHistoryText(
            "The history of every module is deleted from this Mac. Time Machine backups already made keep "
            "their copy. The 2\u202Fmin, 1\u202Fh, and 24\u202Fh graphs keep what\u2019s in memory. This "
            "can\u2019t be undone."),
        diskHistoryText("Delete"), diskHistoryText("Cancel")};
}

std::optional<DiskHistorySectionContent> DiskHistorySectionModel::content() const {
    // While the model is unavailable the whole section is absent, and callers must handle the
    // empty result.
    if (!model_.isAvailable()) return std::nullopt;
    const bool usable = model_.isStorageUsable();
    const bool enabled = model_.isEnabled();
    const std::optional<HistorySize>& size = model_.size();
    // Read once here and used below to lock the retention picker while a deletion runs.
    const bool deleting = size && std::holds_alternative<HistorySize::Deleting>(size->value());

    DiskHistorySectionContent c;
    c.header = diskHistoryText("History on disk");
    // The switch shows `enabled` but is operable while storage is unusable only if it is already
    // on, so saving can be turned off there but not on. With usable=false and enabled=false the
    // switch is disabled.
    c.save = {diskHistoryText("Save history on disk"), enabled, usable || enabled};
    if (!usable) {
        // Without a specific problem, the block falls back to a general note.
        const std::optional<DiskHistoryViewModel::StorageProblem>& problem = model_.storageProblem();
        c.unavailable = DiskHistoryUnavailable{
            diskHistoryText("Not available"),
            problem
                ? diskHistoryStorageProblemText(*problem)
                : diskHistoryText(
                      "Varnel can\u2019t use the folder where it saves the history, so nothing is saved.")};
    }
    // This is set independently of `unavailable`, so a write failure and the unavailable block can
    // show together.
    if (const std::optional<DiskHistoryViewModel::WriteFailure>& failure = model_.lastWriteFailure())
        c.writeFailure = diskHistoryWriteFailureText(*failure);
    // Entries start empty and are filled below. The picker is locked while saving is off or a
    // deletion is running.
    c.keep = {diskHistoryText("Keep"), {}, model_.retention(), enabled && !deleting};
    // The picker offers these two retentions, in this order.
    for (const Retention retention : {Retention::sevenDays, Retention::thirtyDays})
        c.keep.entries.push_back({retention, DiskHistoryViewModel::title(retention)});
    c.size.label = diskHistoryText("Size on disk");
    // The note appears only after a failed deletion; the size text below still shows the bytes
    // that were left.
    if (size && std::holds_alternative<HistorySize::Failed>(size->value()))
        c.size.failedNote = diskHistoryText("Couldn\u2019t delete everything.");
    c.size.sizeText = diskHistorySizeText(size);
    c.size.deleteTitle = diskHistoryText("Delete History\u2026");
    c.size.canDelete = canDeleteDiskHistory(size);
    // Four notes in a fixed order; only the second is computed, from the current interval and
    // retention.
    c.notes = {
        diskHistoryText(
            "Saves the figures of every graph on your Mac, including Sensors and the observed weather, so "
            "you "
            "can see them by day or by week. It saves no names of apps, networks, or places, but it does "
            "show "
            "when you used your Mac. It\u2019s never sent anywhere; it\u2019s only included in your Time "
            "Machine backups."),
        diskHistoryWriteNote(model_),
        diskHistoryText(
            "It only saves what Varnel reads: with the screen off or locked, while the Mac sleeps, or when "
            "it\u2019s shut down, it saves nothing, and the graphs show the gap."),
        diskHistoryText(
            "When it\u2019s off, what\u2019s saved stays until it\u2019s older than the period you chose. "
            "\u201CDelete History\u2026\u201D deletes it from this Mac, but not from Time Machine backups "
            "already made."),
    };
    return c;
}

// `model_` is a reference, so this is const. The section changes nothing itself and shows the new
// state once the model reports it.
void DiskHistorySectionModel::setEnabled(bool on) const { model_.actions().setEnabled(on); }

void DiskHistorySectionModel::chooseRetention(Retention retention) const {
    model_.actions().setRetention(retention);
}

void DiskHistorySectionModel::answer(bool deletes) {
    // A stray answer after the dialog has closed is ignored, so `deleteAll` runs at most once per
    // request.
    if (!confirmsDeletion_) return;
    // Cleared for both answers, which closes the dialog whatever was chosen.
    confirmsDeletion_ = false;
    if (deletes) model_.actions().deleteAll();
}

}  // namespace varnel
