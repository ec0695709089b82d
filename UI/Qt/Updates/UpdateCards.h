#pragma once

#include <QAbstractButton>
#include <QTextBrowser>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include "Foundation/Observation.h"
#include "UI/Drawing/FontSpec.h"
#include "UI/Qt/Dropdown/PopoverContainer.h"
#include "UI/Values/ColorPair.h"
#include "UI/ViewModels/UpdatesViewModel.h"

class QUrl;

namespace varnel {

class Card;
class DropdownText;
class SymbolView;

/// The accent the update cards draw their main buttons and icons in.
inline constexpr AdaptiveColor updateTint = AdaptiveColor::of(Color::hex(0x007AFF), Color::hex(0x0A84FF));

/// A plain text button of the update cards: its title in a font and colour at its ideal size, the
/// whole rectangle taking clicks; a click runs `action`. Main thread.
class CardTextButton : public QAbstractButton {
public:
    CardTextButton(std::string title, FontSpec font, AdaptiveColor color, std::function<void()> action,
                   QWidget* parent = nullptr);
    const std::string& title() const noexcept { return title_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override {}

private:
    std::string title_;
    DropdownText* text_;
};

/// The title in the label font at medium weight, in the cards' tint.
class TintButton final : public CardTextButton {
public:
    TintButton(std::string title, std::function<void()> action, QWidget* parent = nullptr);
};

/// The title in the label font, in the secondary text colour.
class QuietButton final : public CardTextButton {
public:
    QuietButton(std::string title, std::function<void()> action, QWidget* parent = nullptr);
};

/// A label whose icon follows its title, 3 points apart, centred: "What’s New" with its chevron, in
/// the detail font and the secondary text colour; the whole rectangle toggles. Main thread.
class TrailingIconButton final : public QAbstractButton {
public:
    TrailingIconButton(std::string title, std::string symbol, std::function<void()> action,
                       QWidget* parent = nullptr);
    const std::string& symbol() const noexcept;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override {}

private:
    SymbolView* icon_;
};

/// Release notes as one selectable text in the detail font and the secondary text colour, in a
/// scroll view at most 160 points high. Format "html" shows the notes without tags, "plain-text" as
/// they are, anything else as inline Markdown (block syntax stays as written). Links open through
/// `openLink` only when they lead over https to the update domain; others are dropped. Notes never
/// load a resource: images and other references, local or remote, show nothing. Main thread.
class ReleaseNotesText final : public QTextBrowser {
public:
    static constexpr int maximumHeight = 160;

    ReleaseNotesText(const std::string& notes, const std::optional<std::string>& format, std::string domain,
                     QWidget* parent = nullptr);

    /// Opens a trusted link; the system's default handler unless replaced.
    std::function<void(const QUrl&)> openLink;
    /// How many resources the document asked for (each answered with nothing).
    int resourceRequests() const noexcept { return resourceRequests_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    /// What a click on a link does.
    void follow(const QUrl& link);

protected:
    QVariant loadResource(int type, const QUrl& name) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void applyColors();
    void fitHeight();
    std::string domain_;
    int resourceRequests_ = 0;
};

/// The place of an update card in the dropdown: the card while there is something to show, else
/// hidden and taking no space. Follows the model one event-loop turn after it changes (or at
/// `refresh`). Main thread.
class UpdateCardSlot : public QWidget {
public:
    ~UpdateCardSlot() override;
    /// The card shown now; nullptr while hidden.
    Card* card() const noexcept { return card_; }
    /// Reads the model now and shows the card again.
    void refresh();

protected:
    UpdateCardSlot(std::shared_ptr<UpdatesViewModel> model, std::string domain, QWidget* parent);
    /// The card for the model as it stands, or nullptr.
    virtual Card* make() = 0;
    /// Read by the observation: what the card shows.
    virtual void touch() const = 0;
    void start();
    void schedule();

    std::shared_ptr<UpdatesViewModel> model_;
    std::string domain_;

private:
    Card* card_ = nullptr;
    Observation observation_;
    bool pending_ = false;
};

/// "Updates": the question whether to check automatically, the text naming the update domain,
/// "Check Automatically" and "Don’t Check"; shown while the model asks for consent.
class UpdateConsentCard final : public UpdateCardSlot {
public:
    UpdateConsentCard(std::shared_ptr<UpdatesViewModel> model, std::string domain, QWidget* parent = nullptr);

protected:
    Card* make() override;
    void touch() const override;
};

/// The update notice: a ready update ("Restart to Update", "Later" unless critical, "What’s New"
/// with its notes), an available one ("View") or the request to move the application. `showsNotes`
/// starts false each time the card appears and survives model updates while the card stays.
class UpdateNoticeCard final : public UpdateCardSlot {
public:
    UpdateNoticeCard(std::shared_ptr<UpdatesViewModel> model, std::string domain, QWidget* parent = nullptr);
    bool showsNotes() const noexcept { return showsNotes_; }
    void setShowsNotes(bool shows);
    /// The notes shown now; nullptr while closed.
    ReleaseNotesText* notes() const noexcept { return notes_; }

protected:
    Card* make() override;
    void touch() const override;

private:
    bool showsNotes_ = false;
    ReleaseNotesText* notes_ = nullptr;
};

/// An install that failed, while there is no notice: "Couldn’t install the update", what stood in its
/// way and the version that runs on.
class UpdateFailureCard final : public UpdateCardSlot {
public:
    UpdateFailureCard(std::shared_ptr<UpdatesViewModel> model, std::string domain, QWidget* parent = nullptr);

protected:
    Card* make() override;
    void touch() const override;
};

/// The three cards for a container, naming `domain` (the update server's host).
PopoverContainer::UpdateCards updateCardBuilders(std::string domain);

}  // namespace varnel
