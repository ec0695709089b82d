#pragma once

#include <QWidget>
#include "UI/Values/ProcessUsage.h"

namespace varnel {

class DropdownText;

/// A process row's name cell, 4 points between items: the display name verbatim in `VNFont.label`,
/// shortened in the middle when too narrow; for a row of two or more processes, "(n)" in
/// `VNFont.label` and `VNColor.textSecondary` at its natural size, spoken as "%lld processes". Main
/// thread.
class ProcessName final : public QWidget {
public:
    explicit ProcessName(const ProcessUsage& process, QWidget* parent = nullptr);

    void setProcess(const ProcessUsage& process);
    DropdownText* name() const noexcept { return name_; }
    /// The count, shown only for a group.
    DropdownText* count() const noexcept { return count_; }

private:
    DropdownText* name_ = nullptr;
    DropdownText* count_ = nullptr;
};

}  // namespace varnel
