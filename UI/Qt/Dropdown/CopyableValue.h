#pragma once

#include <QPointer>
#include <memory>
#include <optional>
#include <string>
#include "Foundation/Executor.h"
#include "Foundation/TaskHandle.h"
#include "UI/Drawing/FontSpec.h"
#include "UI/Qt/Dropdown/CanvasWidget.h"
#include "UI/Qt/Dropdown/StackChild.h"
#include "UI/Values/Clipboard.h"
#include "UI/Values/ColorPair.h"
#include "UI/Values/CopyConfirmation.h"

namespace varnel {

/// A one-line value that copies itself to the clipboard on a click. The value and the "Copied" label
/// (with a checkmark, in `VNColor.textSecondary`) share one place: the value turns transparent while the
/// label shows, so the row never changes size, and the label keeps its ideal width, reaching past the
/// frame rather than wrapping. Pointing-hand cursor, tooltip "Click to copy", spoken label
/// "<name>: <text>", spoken hint "Copied" while confirming, else the hint.
///
/// The confirmation belongs to the owner (one per identity, see `CopyConfirmations`); a hiding task on
/// `executor` keyed by its generation is started when the widget is made, restarted after each
/// successful copy and cancelled when the widget goes. A refused write changes nothing. Main thread.
class CopyableValue final : public CanvasWidget, public StackChild {
public:
    enum class Alignment { leading, trailing };

    struct Content {
        /// Shown verbatim.
        std::string text;
        /// Already localised: what the value is ("Wi-Fi local IP").
        std::string accessibilityName;
        FontSpec font;
        AdaptiveColor color{};
        Alignment alignment = Alignment::leading;
        /// The catalog key of the spoken hint ("Copies the address to the clipboard").
        std::string hint;
        /// Copied in place of `text` when present.
        std::optional<std::string> copied;
    };

    /// `confirmation`: the owner's state for this view's identity; a fresh one when none.
    CopyableValue(Content content, std::shared_ptr<CopyConfirmation> confirmation, Clipboard& clipboard,
                  Executor& executor, QWidget* parent = nullptr);
    ~CopyableValue() override;

    const Content& content() const noexcept { return content_; }
    const CopyConfirmation& confirmation() const noexcept { return *confirmation_; }
    /// What a click does: copies and, when the clipboard took the text, confirms.
    void copy();
    /// The spoken label and hint.
    std::string spokenLabel() const;
    std::string spokenHint() const;

    StackItem stackItem() const override;
    QSize sizeHint() const override;

    /// The "Copied" label while it shows (a sibling drawn over this widget at its ideal size), else none.
    QWidget* confirmationLabel() const;

protected:
    void draw(Canvas& canvas, Size size, AppearanceVariant appearance) const override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void restartTask();
    void refresh();
    void placeLabel();

    Content content_;
    std::shared_ptr<CopyConfirmation> confirmation_;
    Clipboard* clipboard_;
    Executor* executor_;
    TaskHandle task_;
    QPointer<QWidget> label_;
    std::int64_t taskGeneration_ = -1;
};

}  // namespace varnel
