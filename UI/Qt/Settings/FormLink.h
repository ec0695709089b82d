#pragma once

#include <QAbstractButton>
#include <functional>
#include <string>

namespace varnel {

class FormText;

/// A link of the settings forms: its text in the footnote font and the accent colour, wrapping; a
/// click opens `url` in the desktop's browser, or hands it to `onOpen` when set. Main thread.
class FormLink final : public QAbstractButton {
public:
    FormLink(std::string text, std::string url, QWidget* parent = nullptr);

    const std::string& url() const noexcept { return url_; }
    FormText* label() const noexcept { return label_; }
    std::function<void(const std::string&)> onOpen;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override {}

private:
    FormText* label_;
    std::string url_;
};

}  // namespace varnel
