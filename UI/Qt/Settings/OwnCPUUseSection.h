#pragma once

#include <QWidget>
#include <optional>
#include "UI/Settings/OwnCPUUseSectionModel.h"

namespace varnel {

class FormRow;
class FormSection;
class FormText;

/// The "On this Mac" section of the Performance page: one row with the application's average CPU
/// use (monospaced digits, or "Not enough use yet" in the secondary colour) and its notes. Shows
/// exactly the reading it was last given and nothing at all without one. Main thread.
class OwnCPUUseSection final : public QWidget {
public:
    explicit OwnCPUUseSection(QWidget* parent = nullptr);

    void setState(const std::optional<OwnCPUUseState>& state);
    const std::optional<OwnCPUUseSectionContent>& shown() const noexcept { return shown_; }
    FormSection* section() const noexcept { return section_; }
    FormText* value() const noexcept { return value_; }

private:
    std::optional<OwnCPUUseSectionContent> shown_;
    FormSection* section_;
    FormRow* row_;
    FormText* value_;
};

}  // namespace varnel
