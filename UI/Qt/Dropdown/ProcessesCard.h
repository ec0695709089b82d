#pragma once

#include <QWidget>
#include <functional>
#include <string>
#include "UI/Dropdown/LabelText.h"

#include "UI/Dropdown/SettingBinding.h"

namespace varnel {

class Card;

/// The collapsible card of a module's top processes: a `Card` titled `title`. Open: a plain "Hide"
/// button (`VNFont.caption`, `VNColor.textSecondary`) as the header's trailing item, the list, and the
/// note only when `notesWhenShown`. Closed: a full-width "Show Top Processes" button with the
/// "list.bullet" symbol in the accent colour, then the note. The note is the localised `note` in
/// `VNFont.detail` and `VNColor.textTertiary`, wrapped to the card's width. Pressing a button writes the
/// binding at once; the card then shows the new state (the owner's change also arrives through `refresh`).
/// Main thread.
class ProcessesCard final : public QWidget {
public:
    /// Calls `list` once and keeps its widget; `title` is localised or verbatim as built.
    ProcessesCard(LabelText title, LabelText note, bool notesWhenShown, SettingBinding isShown,
                  const std::function<QWidget*()>& list, QWidget* parent = nullptr);

    /// Shows the state the binding holds now.
    void refresh();
    bool isShown() const { return shown_; }

    Card* card() const noexcept { return card_; }
    QWidget* list() const noexcept { return list_; }
    /// The "Hide" button, shown while open.
    QWidget* hideButton() const noexcept { return hideButton_; }
    /// The "Show Top Processes" button, shown while closed.
    QWidget* showButton() const noexcept { return showButton_; }
    /// The note (wrapped to the card's width).
    QWidget* note() const noexcept { return note_; }
    const std::string& noteText() const;
    /// Presses the "Hide" (false) or "Show Top Processes" (true) button.
    void press(bool shown);

private:
    void apply(bool shown);

    SettingBinding binding_;
    bool notesWhenShown_ = false;
    bool shown_ = false;
    bool applied_ = false;
    Card* card_ = nullptr;
    QWidget* list_ = nullptr;
    QWidget* hideButton_ = nullptr;
    QWidget* showButton_ = nullptr;
    QWidget* note_ = nullptr;
};

}  // namespace varnel
