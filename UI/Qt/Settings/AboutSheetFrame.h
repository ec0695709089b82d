#pragma once

#include <QDialog>
#include <string>

class QVBoxLayout;

namespace varnel {

class FormText;

/// The frame of the About page's sheets: a window-modal dialog on `VNColor.popoverBackground` with
/// its title (headline style, 20 points in, 10 below), a divider, the content (a column 12 points
/// apart, 20 points in from every side, in a vertical scroll view when `scrolls`), a divider and
/// "OK", the default button, 12 points in. Return and Escape dismiss it too. Main thread.
class AboutSheetFrame : public QDialog {
public:
    AboutSheetFrame(std::string title, bool scrolls, QWidget* parent = nullptr);

    /// Appends a child to the content column; the frame takes it.
    void addContent(QWidget* child);
    /// Removes and deletes every child of the content column.
    void clearContent();
    QVBoxLayout* content() const noexcept { return content_; }
    FormText* title() const noexcept { return title_; }
    QPushButton* okButton() const noexcept { return ok_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    FormText* title_;
    QVBoxLayout* content_;
    QPushButton* ok_;
};

}  // namespace varnel
