#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include "UI/Drawing/FontSpec.h"
#include "UI/Values/ColorPair.h"

namespace varnel {

class DropdownText;

/// A button drawn as its title alone (no bezel): one line in a font and colour; a click (press and
/// release inside) calls the action. Pointing-hand cursor; assistive technology sees a button named by
/// the title. Main thread.
class PlainTextButton final : public QWidget {
public:
    PlainTextButton(std::string title, FontSpec font, std::optional<AdaptiveColor> color,
                    std::function<void()> action, QWidget* parent = nullptr);

    DropdownText* titleText() const noexcept { return title_; }
    /// What a click does.
    void click();

protected:
    void mouseReleaseEvent(class QMouseEvent* event) override;

private:
    DropdownText* title_ = nullptr;
    std::function<void()> action_;
};

}  // namespace varnel
