#pragma once

#include <optional>
#include <string>
#include <vector>

#include "UI/Settings/PickerRow.h"
#include "UI/ViewModels/DiskHistoryViewModel.h"

namespace varnel {

/// The size row of the history on disk: "Size on disk", the "Couldn’t delete everything." line
/// after a deletion that left bytes, the size text (none: no text) and the delete button.
struct DiskHistorySizeRowContent {
    std::string label;
    std::optional<std::string> failedNote;
    std::optional<std::string> sizeText;
    std::string deleteTitle;
    bool canDelete = false;

    friend bool operator==(const DiskHistorySizeRowContent&, const DiskHistorySizeRowContent&) = default;
};

/// The "Not available" block shown while the history's folder cannot be used.
struct DiskHistoryUnavailable {
    std::string title;
    std::string note;

    friend bool operator==(const DiskHistoryUnavailable&, const DiskHistoryUnavailable&) = default;
};

/// The "History on disk" section as it shows now.
struct DiskHistorySectionContent {
    std::string header;
    SwitchRow save;
    std::optional<DiskHistoryUnavailable> unavailable;
    PickerRow<DiskHistoryViewModel::Retention> keep;
    DiskHistorySizeRowContent size;
    /// "The last write, at …, failed: …" while writes fail.
    std::optional<std::string> writeFailure;
    std::vector<std::string> notes;

    friend bool operator==(const DiskHistorySectionContent&, const DiskHistorySectionContent&) = default;
};

/// The texts of the deletion's confirmation dialog.
struct DiskHistoryConfirmation {
    std::string title;
    std::string message;
    std::string deleteTitle;
    std::string cancelTitle;
};

/// The text shown for a size: none for no size; "Calculating…", "Nothing saved", "Deleting…";
/// the bytes (also those left by a failed deletion) as a storage figure.
std::optional<std::string> diskHistorySizeText(const std::optional<DiskHistoryViewModel::Size>& size);
/// Whether "Delete History…" can be pressed: `bytes(n)` or `failed(left: n)` with n at least 1.
bool canDeleteDiskHistory(const std::optional<DiskHistoryViewModel::Size>& size);
/// The write note: the interval in its short form, and the typical size of the chosen retention
/// when one is known.
std::string diskHistoryWriteNote(const DiskHistoryViewModel& model);
DiskHistoryConfirmation diskHistoryConfirmation();
/// "History on disk is off: " and why the folder is refused, naming it.
std::string diskHistoryStorageProblemText(const DiskHistoryViewModel::StorageProblem& problem);
/// When the last write failed (the local date and time) and the system's reason with its error name
/// ("No space left on device (ENOSPC)"), or that the folder was refused.
std::string diskHistoryWriteFailureText(const DiskHistoryViewModel::WriteFailure& failure);

/// The "History on disk" section of the Performance page: it reads the disk-history view model and
/// calls its actions; it writes nothing of the model itself, so every control shows what the
/// application then reports. Its only state is whether the deletion's confirmation is shown. Main
/// thread only; the view model outlives it.
class DiskHistorySectionModel {
public:
    explicit DiskHistorySectionModel(DiskHistoryViewModel& model) : model_(model) {}

    /// The section now, or none while the view model is not available (no section at all). Reads
    /// what it shows observably.
    std::optional<DiskHistorySectionContent> content() const;

    /// The switch: calls `setEnabled` with `on`.
    void setEnabled(bool on) const;
    /// The "Keep" picker: calls `setRetention` with the choice.
    void chooseRetention(DiskHistoryViewModel::Retention retention) const;

    bool confirmsDeletion() const noexcept { return confirmsDeletion_; }
    /// "Delete History…": shows the confirmation.
    void requestDeletion() noexcept { confirmsDeletion_ = true; }
    /// The confirmation's answer: "Delete" (true) calls `deleteAll` once, "Cancel" nothing; either
    /// closes the confirmation. Without a confirmation shown, does nothing.
    void answer(bool deletes);

private:
    DiskHistoryViewModel& model_;
    bool confirmsDeletion_ = false;
};

}  // namespace varnel
