/*
 * Builds the update cards of the dropdown, together with the text buttons and the release-notes
 * view they use. Each card lives in an UpdateCardSlot that rebuilds it from an UpdatesViewModel:
 * start() builds the first card, then hands touch(), which only reads the model values the card
 * uses, and schedule() to Observation::rearming. schedule() merges any number of calls into one
 * refresh() at the next turn of the event loop. refresh() drops the old card with deleteLater,
 * asks the subclass's make() for a new one and hides the slot when make() returns null.
 * ReleaseNotesText shows notes as markdown or as plain text, fits its height to the text, answers
 * every resource request with nothing and opens a clicked link only when several separate checks
 * on it agree. updateCardBuilders gives the popover one factory for each of the three card kinds,
 * all sharing one domain.
 */
#include "UI/Qt/Updates/UpdateCards.h"

#include <QAbstractTextDocumentLayout>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <cmath>
#include <utility>
#include <vector>
#include "Foundation/TextCatalog.h"
#include "UI/Dropdown/DropdownColors.h"
#include "UI/Qt/Dropdown/Card.h"
#include "UI/Qt/Dropdown/DropdownAppearance.h"
#include "UI/Qt/Dropdown/DropdownText.h"
#include "UI/Qt/Dropdown/StackBox.h"
#include "UI/Qt/Dropdown/SymbolView.h"
#include "UI/Qt/Dropdown/WrappedNote.h"
#include "UI/Qt/InlineMarkdownDocument.h"
#include "UI/Qt/QtFonts.h"
#include "UI/Updates/UpdateTexts.h"
#include "UI/Values/VNColor.h"
#include "UI/Values/VNFont.h"

namespace varnel {
namespace {

// Takes the font by value and changes only its weight, so the shared VNFont constants stay
// untouched.
constexpr FontSpec weighted(FontSpec font, FontWeight weight) {
    font.weight = weight;
    return font;
}

// Resolved against the widget's appearance at the moment of the call, so a colour taken earlier
// does not follow a later switch between light and dark; the double channels are narrowed to float
// for fromRgbF.
QColor qtColor(const QWidget* widget, const AdaptiveColor& color) {
    const Color c = color.resolve(appearanceOf(widget));
    return QColor::fromRgbF(static_cast<float>(c.red), static_cast<float>(c.green),
                            static_cast<float>(c.blue), static_cast<float>(c.alpha));
}

// A widget holding a stack.
QWidget* stacked(StackBox* stack) {
    // setLayout makes the holder the owner of the stack.
    auto* holder = new QWidget;
    holder->setLayout(stack);
    return holder;
}

// A button row: 12 points apart, centred vertically.
StackBox* buttonRow() { return StackBox::row(12, StackAlignment::center); }

// The icon and the title, 8 points apart on the first baseline (the title wraps onto a second line,
// and a title longer still ends in "…"), then what follows it, each as a content of the card at the
// card's full width so that a note wraps to it.
void addTitled(Card* card, const std::string& symbol, const std::string& title, std::vector<QWidget*> below) {
    auto* row = StackBox::row(8, StackAlignment::firstBaseline);
    row->addWidget(new SymbolView(symbol, 14, updateTint));
    auto* text = new WrappedNote(title, primaryText, weighted(VNFont::label, FontWeight::semibold));
    text->setMaximumLines(2);
    row->addWidget(text);
    row->addSpacer(0);
    // addContent takes widgets, so the row is wrapped in a holder widget first.
    card->addContent(stacked(row));
    for (QWidget* widget : below)
        card->addContent(widget);
}

}  // namespace

// The button draws nothing itself: its look comes from a DropdownText child. text_ is built from
// title_, which relies on title_ being declared before text_ in the class.
CardTextButton::CardTextButton(std::string title, FontSpec font, AdaptiveColor color,
                               std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), title_(std::move(title)), text_(new DropdownText(title_, font, color, this)) {
    // The plain text is set on the button too, so its accessible name and QAbstractButton::text()
    // match what is drawn.
    setText(QString::fromStdString(title_));
    setAccessibleName(text());
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(text_);
    // The child lets mouse events through, so presses reach the button and clicked fires.
    text_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // An empty action is allowed; a click then does nothing.
    QObject::connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action) action();
    });
}

// The fixed size policy together with this hint keeps the button exactly as large as its text.
QSize CardTextButton::sizeHint() const { return text_->sizeHint(); }

TintButton::TintButton(std::string title, std::function<void()> action, QWidget* parent)
    : CardTextButton(std::move(title), weighted(VNFont::label, FontWeight::medium), updateTint,
                     std::move(action), parent) {}

QuietButton::QuietButton(std::string title, std::function<void()> action, QWidget* parent)
    : CardTextButton(std::move(title), VNFont::label, VNColor::textSecondary, std::move(action), parent) {}

// A secondary-coloured detail label followed by an 8-point icon, 3 points apart and centred
// vertically.
TrailingIconButton::TrailingIconButton(std::string title, std::string symbol, std::function<void()> action,
                                       QWidget* parent)
    : QAbstractButton(parent) {
    setText(QString::fromStdString(title));
    setAccessibleName(text());
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(3);
    auto* label = new DropdownText(std::move(title), VNFont::detail, VNColor::textSecondary, this);
    icon_ = new SymbolView(std::move(symbol), 8, VNColor::textSecondary, std::nullopt, this);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    icon_->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(label, 0, Qt::AlignVCenter);
    layout->addWidget(icon_, 0, Qt::AlignVCenter);
    QObject::connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action) action();
    });
}

// The reference stays valid only as long as the icon does; callers can read which chevron is
// shown.
const std::string& TrailingIconButton::symbol() const noexcept { return icon_->name(); }

// Taken from the layout, so the label, the icon and the 3-point gap are all counted.
QSize TrailingIconButton::sizeHint() const { return layout()->sizeHint(); }

ReleaseNotesText::ReleaseNotesText(const std::string& notes, const std::optional<std::string>& format,
                                   std::string domain, QWidget* parent)
    : QTextBrowser(parent), domain_(std::move(domain)) {
    // A public hook, replaceable by callers; by default the link goes to the system handler.
    openLink = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    // With both link options off, QTextBrowser never navigates by itself, and every click goes
    // through anchorClicked to follow().
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard |
                            Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // Viewport, stylesheet and palette are all made transparent, so the card's own background
    // shows through the notes.
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QTextBrowser { background: transparent; }"));
    document()->setDocumentMargin(0);
    // The document takes the widget's font: sized in pixels, as the cards' other texts are drawn.
    QFont font = qtFont(VNFont::detail);
    // lround rounds halves away from zero, so a size of 11.5 becomes 12 pixels.
    font.setPixelSize(static_cast<int>(std::lround(VNFont::detail.size)));
    setFont(font);
    // The height is fixed by fitHeight, never by the layout.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    // Only the markdown kind goes through setInlineMarkdown, tinted for links; every other kind is
    // set as plain text, so no markup reaches the document as HTML.
    const UpdateTexts::ReleaseNotes shown = UpdateTexts::releaseNotes(notes, format);
    if (shown.kind == UpdateTexts::ReleaseNotes::Kind::markdown)
        setInlineMarkdown(*document(), shown.text, qtColor(this, updateTint));
    else
        setPlainText(QString::fromStdString(shown.text));
    QObject::connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& link) { follow(link); });
    applyColors();
}

void ReleaseNotesText::follow(const QUrl& link) {
    // Both readings must agree: the address as written, and the host as Qt parsed it.
    const std::string written = link.toString(QUrl::FullyEncoded).toStdString();
    const bool trusted = UpdateTexts::isTrustedUpdateLink(written, domain_) &&
                         link.scheme() == QLatin1String("https") &&
                         link.host(QUrl::FullyEncoded).toStdString() == domain_ && link.userInfo().isEmpty();
    if (trusted && openLink) openLink(link);
}

// Every resource the document asks for, such as a markdown image, is counted and answered with an
// empty value, so nothing is loaded.
QVariant ReleaseNotesText::loadResource(int, const QUrl&) {
    ++resourceRequests_;
    return {};
}

// Lays the document out at the asked width and then restores the old width, so the layout on
// screen is unchanged; ceil keeps a fractional height from cutting off the last line. The cap is
// the maximumHeight member, which hides QWidget::maximumHeight here, hence the qualified call in
// fitHeight.
int ReleaseNotesText::heightForWidth(int width) const {
    // The layout of the document itself, at the width asked for.
    auto* self = const_cast<ReleaseNotesText*>(this);
    const qreal oldWidth = self->document()->textWidth();
    self->document()->setTextWidth(width);
    const int height = static_cast<int>(std::ceil(self->document()->size().height()));
    self->document()->setTextWidth(oldWidth);
    return std::min(height, maximumHeight);
}

QSize ReleaseNotesText::sizeHint() const {
    // Until the widget has a width of its own, 292 is used.
    const int width = this->width() > 0 ? this->width() : 292;
    return {width, heightForWidth(width)};
}

void ReleaseNotesText::applyColors() {
    QPalette colors = palette();
    colors.setColor(QPalette::Text, qtColor(this, VNColor::textSecondary));
    colors.setColor(QPalette::Base, Qt::transparent);
    colors.setColor(QPalette::Link, qtColor(this, updateTint));
    setPalette(colors);
    // The document keeps its own link colour, set apart from the palette, so both are updated.
    setLinkColor(*document(), qtColor(this, updateTint));
}

void ReleaseNotesText::changeEvent(QEvent* event) {
    QTextBrowser::changeEvent(event);
    // A style change may reset the palette, so the colours are set again.
    if (event->type() == QEvent::StyleChange) applyColors();
}

void ReleaseNotesText::paintEvent(QPaintEvent* event) {
    // The dropdown's appearance is read where the notes are drawn: it may change without an event
    // reaching a widget whose palette is its own.
    if (palette().color(QPalette::Text) != qtColor(this, VNColor::textSecondary)) applyColors();
    QTextBrowser::paintEvent(event);
}

void ReleaseNotesText::showEvent(QShowEvent* event) {
    QTextBrowser::showEvent(event);
    // On show the appearance and the width are both known, so colours and height are settled then.
    applyColors();
    fitHeight();
}

void ReleaseNotesText::resizeEvent(QResizeEvent* event) {
    QTextBrowser::resizeEvent(event);
    // The height depends on the width, so every resize asks again.
    fitHeight();
}

void ReleaseNotesText::fitHeight() {
    // As tall as the notes at the width the card gives (up to the most), asked again at every width.
    const int wanted = heightForWidth(viewport()->width() > 0 ? viewport()->width() : sizeHint().width());
    // Skipped when the height already matches and is already fixed; a first call, with minimum and
    // maximum still apart, always fixes it.
    if (wanted != height() || minimumHeight() != QWidget::maximumHeight()) setFixedHeight(wanted);
}

UpdateCardSlot::UpdateCardSlot(std::shared_ptr<UpdatesViewModel> model, std::string domain, QWidget* parent)
    : QWidget(parent), model_(std::move(model)), domain_(std::move(domain)) {
    // No margins and no spacing, so the card fills the slot.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

// The observation's callbacks capture this, so they are cancelled before the slot goes.
UpdateCardSlot::~UpdateCardSlot() { observation_.cancel(); }

// start() is called from each subclass constructor, since a virtual make() called from the base
// constructor would not reach the subclass. The first card is built before the observation is
// armed.
void UpdateCardSlot::start() {
    refresh();
    observation_ = Observation::rearming([this] { touch(); }, [this] { schedule(); });
}

void UpdateCardSlot::schedule() {
    // pending_ merges repeated changes into one timer; the timer has this as context, so Qt drops
    // it if the slot is destroyed first.
    if (pending_) return;
    pending_ = true;
    QTimer::singleShot(0, this, [this] {
        // A direct refresh() in the meantime clears pending_, so the timer then does nothing.
        if (pending_) refresh();
    });
}

void UpdateCardSlot::refresh() {
    pending_ = false;
    if (card_ != nullptr) {
        // Later: the click that asked for this may come from a button of the card.
        layout()->removeWidget(card_);
        card_->hide();
        card_->deleteLater();
        card_ = nullptr;
    }
    // Any widget pointer kept from the old card is reset inside make().
    card_ = make();
    if (card_ != nullptr) {
        layout()->addWidget(card_);
        card_->show();  // at once, also when the slot is already on screen
    }
    // With no card the slot is hidden and takes no space.
    setVisible(card_ != nullptr);
    // The parent is told that the size hint changed, so it lays out again.
    updateGeometry();
}

UpdateConsentCard::UpdateConsentCard(std::shared_ptr<UpdatesViewModel> model, std::string domain,
                                     QWidget* parent)
    : UpdateCardSlot(std::move(model), std::move(domain), parent) {
    start();
}

// Reads the same value make() reads.
void UpdateConsentCard::touch() const { (void)model_->asksConsent(); }

Card* UpdateConsentCard::make() {
    if (!model_->asksConsent()) return nullptr;
    auto* card = new Card(LabelText::key("Updates", "Updates"));
    const std::string question =
        varnel::tr("Check for updates automatically?", "Check for updates automatically?");
    card->addContent(new WrappedNote(question, primaryText, weighted(VNFont::label, FontWeight::semibold)));
    card->addContent(new WrappedNote(UpdateTexts::consentText(domain_), VNColor::textSecondary));
    auto* row = buttonRow();
    row->setContentsMargins(0, 2, 0, 0);
    // The buttons capture a copy of the model pointer rather than this, so each action reaches the
    // model through its own shared ownership, not through the card.
    const std::shared_ptr<UpdatesViewModel> model = model_;
    row->addWidget(new TintButton(varnel::tr("Check Automatically", "Check Automatically"),
                                  [model] { model->actions().answerConsent(true); }));
    row->addWidget(new QuietButton(varnel::tr("Don\u2019t Check", "Don\u2019t Check"),
                                   [model] { model->actions().answerConsent(false); }));
    row->addSpacer(0);
    card->addContent(stacked(row));
    return card;
}

UpdateNoticeCard::UpdateNoticeCard(std::shared_ptr<UpdatesViewModel> model, std::string domain,
                                   QWidget* parent)
    : UpdateCardSlot(std::move(model), std::move(domain), parent) {
    start();
}

void UpdateNoticeCard::touch() const { (void)model_->notice(); }

void UpdateNoticeCard::setShowsNotes(bool shows) {
    // An unchanged value does not rebuild the card.
    if (showsNotes_ == shows) return;
    showsNotes_ = shows;
    refresh();
}

Card* UpdateNoticeCard::make() {
    // The previous notes view belonged to the card being replaced.
    notes_ = nullptr;
    const std::optional<UpdatesViewModel::Notice>& notice = model_->notice();
    if (!notice) {
        showsNotes_ = false;  // a card shown anew starts closed
        return nullptr;
    }
    using Kind = UpdatesViewModel::Notice::Kind;
    const std::shared_ptr<UpdatesViewModel> model = model_;
    auto* card = new Card(std::nullopt);
    const std::string title = UpdateTexts::noticeTitle(*notice);
    switch (notice->kind) {
        case Kind::ready: {
            auto* buttons = buttonRow();
            buttons->addWidget(new TintButton(varnel::tr("Restart to Update", "Restart to Update"),
                                              [model] { model->actions().installAndRelaunch(); }));
            buttons->addSpacer(0);
            // Later is added only when UpdateTexts offers it.
            if (UpdateTexts::offersLater(*notice))
                buttons->addWidget(new QuietButton(varnel::tr("Later", "Later"),
                                                   [model] { model->actions().remindLater(); }));
            std::vector<QWidget*> below{stacked(buttons)};
            if (UpdateTexts::offersNotes(*notice)) {
                // The chevron shows the current state; a click flips showsNotes_ and rebuilds the
                // card from inside one of its own buttons, which is why refresh() removes the old
                // card with deleteLater.
                below.push_back(new TrailingIconButton(varnel::tr("What\u2019s New", "What\u2019s New"),
                                                       showsNotes_ ? "chevron.down" : "chevron.right",
                                                       [this] { setShowsNotes(!showsNotes_); }));
            }
            addTitled(card, "arrow.down.circle.fill", title, std::move(below));
            // Both the toggle and some notes are needed before a notes view is built.
            if (showsNotes_ && notice->notes) {
                notes_ = new ReleaseNotesText(*notice->notes, notice->notesFormat, domain_);
                card->addContent(notes_);
            }
            break;
        }
        case Kind::available: {
            auto* buttons = buttonRow();
            buttons->addWidget(
                new TintButton(varnel::tr("View", "View"), [model] { model->actions().showUpdate(); }));
            buttons->addSpacer(0);
            addTitled(card, "arrow.down.circle", title, {stacked(buttons)});
            break;
        }
        // A note only, with no buttons.
        case Kind::moveToApplications:
            addTitled(
                card, "folder.badge.questionmark", title,
                {new WrappedNote(varnel::tr("To get updates, move Varnel Zuvuz to the Applications folder.",
                                            "To get updates, move Varnel Zuvuz to the Applications folder."),
                                 VNColor::textSecondary)});
            break;
    }
    return card;
}

UpdateFailureCard::UpdateFailureCard(std::shared_ptr<UpdatesViewModel> model, std::string domain,
                                     QWidget* parent)
    : UpdateCardSlot(std::move(model), std::move(domain), parent) {
    start();
}

void UpdateFailureCard::touch() const {
    (void)model_->notice();
    (void)model_->lastProblem();
    (void)model_->lastProblemDuringUpdate();
    (void)model_->lastProblemCause();
    (void)model_->currentVersion();
}

Card* UpdateFailureCard::make() {
    // The version that ran before runs on and says so.
    const std::optional<UpdateTexts::FailedInstallTexts> failed = UpdateTexts::failedInstall(*model_);
    // No failed install means no card, and the slot hides itself.
    if (!failed) return nullptr;
    auto* card = new Card(std::nullopt);
    addTitled(card, "exclamationmark.triangle", failed->title,
              {new WrappedNote(failed->detail, VNColor::textSecondary)});
    return card;
}

PopoverContainer::UpdateCards updateCardBuilders(std::string domain) {
    // Each builder keeps its own copy of domain, so the factories stay valid after this function
    // returns; each call creates a new slot with no parent passed.
    return {[domain](const std::shared_ptr<UpdatesViewModel>& model) -> QWidget* {
                return new UpdateConsentCard(model, domain);
            },
            [domain](const std::shared_ptr<UpdatesViewModel>& model) -> QWidget* {
                return new UpdateNoticeCard(model, domain);
            },
            [domain](const std::shared_ptr<UpdatesViewModel>& model) -> QWidget* {
                return new UpdateFailureCard(model, domain);
            }};
}

}  // namespace varnel
