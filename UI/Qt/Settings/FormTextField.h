#pragma once

#include <QLineEdit>
#include <functional>
#include <string>

namespace varnel {

/// A text field of the settings forms in the rounded-border style and the body font, showing
/// `prompt` while empty. `onEdited` hears every change the user makes (never one made by
/// `setFieldText`); `onCommit` hears Return and every loss of the focus (gaining it does nothing).
/// Main thread.
class FormTextField final : public QLineEdit {
public:
    explicit FormTextField(const std::string& prompt = {}, QWidget* parent = nullptr);

    std::string fieldText() const { return text().toStdString(); }
    /// Shows `text` without reporting it; the cursor stays where it was when the text is unchanged.
    void setFieldText(const std::string& text);
    void setPrompt(const std::string& prompt);

    std::function<void(std::string)> onEdited;
    std::function<void()> onCommit;

protected:
    void focusOutEvent(QFocusEvent* event) override;
};

}  // namespace varnel
