#pragma once

#include <QWidget>
#include <string>

class QLineEdit;
class QPushButton;

namespace varnel {

/// Root's command line that approves a helper, as the status texts quote it, in a read-only field
/// where it can be selected, dragged and copied like any text, with a "Copy" button beside it that
/// puts the whole line on the clipboard. Main thread.
class ApprovalCommandField final : public QWidget {
public:
    explicit ApprovalCommandField(QWidget* parent = nullptr);

    void setCommand(const std::string& command);
    std::string command() const;
    QLineEdit* field() const noexcept { return field_; }
    QPushButton* copyButton() const noexcept { return copy_; }

private:
    QLineEdit* field_;
    QPushButton* copy_;
};

}  // namespace varnel
