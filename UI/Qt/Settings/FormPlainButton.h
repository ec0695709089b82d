#pragma once

#include <QAbstractButton>
#include <optional>
#include <string>

namespace varnel {

class FormText;

/// A plain button of the settings forms whose whole width reacts to clicks: a title in the body font
/// and, under it 1 point apart, an optional detail in the footnote font and `VNColor.textSecondary`,
/// both wrapping, leading. Hovering shades it; a disabled button draws faded. Main thread.
class FormPlainButton final : public QAbstractButton {
public:
    FormPlainButton(std::string title, std::optional<std::string> detail = std::nullopt,
                    QWidget* parent = nullptr);

    FormText* title() const noexcept { return title_; }
    FormText* detail() const noexcept { return detail_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    FormText* title_;
    FormText* detail_ = nullptr;
};

}  // namespace varnel
