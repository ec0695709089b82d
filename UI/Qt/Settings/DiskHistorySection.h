#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <optional>
#include "Foundation/Observation.h"
#include "UI/Settings/DiskHistorySectionModel.h"

class QPushButton;

namespace varnel {

class FormRow;
class FormSection;
class FormText;

/// The size row of "History on disk": "Size on disk" with "Couldn’t delete everything." under it
/// after a deletion that left bytes, the size text in monospaced digits and the secondary colour,
/// and "Delete History…", which runs `onDelete`. Main thread.
class DiskHistorySizeRow final : public QWidget {
public:
    explicit DiskHistorySizeRow(QWidget* parent = nullptr);

    void display(const DiskHistorySizeRowContent& content);
    FormText* sizeText() const noexcept { return size_; }
    FormText* failedNote() const noexcept { return failed_; }
    QPushButton* deleteButton() const noexcept { return delete_; }

    std::function<void()> onDelete;

private:
    FormText* label_;
    FormText* failed_;
    FormText* size_;
    QPushButton* delete_;
};

/// The "History on disk" section of the Performance page. It follows the disk-history view model
/// live and only calls its actions, so every control shows what the application reports; "Delete
/// History…" asks first in a window-modal dialog with a destructive "Delete" and "Cancel". Nothing
/// at all is shown while the view model is not available. Main thread; the view model outlives
/// the section.
class DiskHistorySection final : public QWidget {
public:
    explicit DiskHistorySection(DiskHistoryViewModel& model, QWidget* parent = nullptr);
    ~DiskHistorySection() override;

    /// Reads the model now (otherwise done one turn after it changes).
    void refresh();
    const std::optional<DiskHistorySectionContent>& shown() const noexcept { return shown_; }
    const DiskHistorySectionModel& model() const noexcept { return model_; }

    FormSection* section() const noexcept { return section_; }
    FormRow* saveRow() const noexcept { return save_; }
    FormRow* keepRow() const noexcept { return keep_; }
    QWidget* unavailableBlock() const noexcept { return unavailable_; }
    DiskHistorySizeRow* sizeRow() const noexcept { return size_; }
    /// The last failed write's note; hidden while writes succeed.
    FormText* writeFailureNote() const noexcept { return writeFailure_; }
    /// The deletion's confirmation while it is shown, else nullptr.
    QMessageBox* confirmation() const noexcept { return confirmation_; }

private:
    void schedule();
    void confirmDeletion();

    DiskHistorySectionModel model_;
    DiskHistoryViewModel& viewModel_;
    std::optional<DiskHistorySectionContent> shown_;
    FormSection* section_;
    FormRow* save_;
    QWidget* unavailable_;
    FormText* unavailableTitle_;
    FormText* unavailableNote_;
    FormRow* keep_;
    DiskHistorySizeRow* size_;
    FormText* writeFailure_ = nullptr;
    QPointer<QMessageBox> confirmation_;
    Observation observation_;
    bool pending_ = false;
};

}  // namespace varnel
