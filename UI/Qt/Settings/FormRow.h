#pragma once

#include <QWidget>
#include <optional>
#include <string>

class QVBoxLayout;

namespace varnel {

class FormText;

/// One row of a settings form section: its label leading (in the body style, wrapping when the row
/// is narrow, with an optional second line under it) and its control trailing, centred vertically, at least
/// 22 points high inside 6 points of padding above and below. The row takes the control. A disabled row draws
/// its label faded. `setHelp` sets the row's help text (its tooltip, none: no help). Main thread.
class FormRow final : public QWidget {
public:
    FormRow(std::string label, QWidget* control, QWidget* parent = nullptr);

    FormText* label() const noexcept { return label_; }
    /// The label's second line (footnote style, secondary colour), made by `setDetail`; nullptr
    /// until then. Hidden while there is none.
    FormText* detail() const noexcept { return detail_; }
    void setDetail(const std::optional<std::string>& detail);
    QWidget* control() const noexcept { return control_; }
    void setLabel(std::string label);
    void setHelp(const std::optional<std::string>& help);
    /// Enables or disables the control and fades the label with it.
    void setRowEnabled(bool enabled);

private:
    FormText* label_;
    FormText* detail_ = nullptr;
    QVBoxLayout* labels_;
    QWidget* control_;
};

}  // namespace varnel
