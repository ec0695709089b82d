#pragma once

#include <QScrollArea>
#include <string>

class QVBoxLayout;

namespace varnel {

class FormText;
class FormSection;

/// A page of the settings window in the grouped form style: its navigation title over a column of
/// sections, 20 points apart and 20 points in from the edges, scrolling vertically when taller than
/// the window, stretched to the full width it is given; its own background is left clear, so the
/// detail's background shows. A page with no sections is the title over an empty form. Main thread.
class SettingsForm final : public QScrollArea {
public:
    explicit SettingsForm(std::string navigationTitle, QWidget* parent = nullptr);

    /// Appends a section (or any widget); the form takes it and returns it.
    template <class Section>
    Section* add(Section* section) {
        addWidget(section);
        return section;
    }
    FormText* navigationTitle() const noexcept { return title_; }
    /// The column inside the scroll view.
    QWidget* column() const noexcept { return column_; }

private:
    void addWidget(QWidget* widget);

    QWidget* column_;
    QVBoxLayout* layout_;
    FormText* title_;
};

}  // namespace varnel
