#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include "UI/Drawing/FontSpec.h"
#include "UI/Dropdown/LabelText.h"
#include "UI/Values/ColorPair.h"

namespace varnel {

class Card;
class DropdownText;
class HeroValue;
class StackBox;

/// A plain button that is one line of text: pressing and releasing inside it calls `action`.
/// Main thread.
class SymbolTextButton final : public QWidget {
public:
    SymbolTextButton(std::string text, FontSpec font, AdaptiveColor color, std::function<void()> action,
                     QWidget* parent = nullptr);
    /// With a system symbol before the text, in the text's colour; the button stretches to the width
    /// it is given, its content leading, the whole rectangle its hit area.
    SymbolTextButton(std::string symbol, std::string text, FontSpec font, AdaptiveColor color,
                     std::function<void()> action, QWidget* parent = nullptr);
    DropdownText* text() const noexcept { return text_; }
    /// Presses the button as a click would.
    void click() const { action_(); }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    DropdownText* text_ = nullptr;
    std::function<void()> action_;
};

/// A headline figure whose unit may come and go: the hero is rebuilt when the unit changes.
/// Main thread.
class HeroSlot final : public QWidget {
public:
    explicit HeroSlot(QWidget* parent = nullptr);
    void set(const std::string& value, const std::optional<std::string>& unit);
    HeroValue* hero() const noexcept { return hero_; }

private:
    HeroValue* hero_ = nullptr;
    std::optional<std::string> unit_;
};

/// Lays `card` out to fill `holder` (the widget the card column stacks and tags) and returns it.
Card* fillWithCard(QWidget* holder, Card* card);

}  // namespace varnel
