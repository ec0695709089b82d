/*
 * Builds the footer once from the state, provider and time: a text column of the notes line, an
 * optional update line and the attribution, over a row of Refresh and Settings. The status note is
 * fixed at construction. The refresh note is kept in the shared refreshNote_, so a note set under
 * an earlier footer shows again in a new one. A press of Refresh runs the store's action, turns
 * its result into the refresh note and redraws the notes line, which is hidden when neither note
 * exists.
 */
#include "UI/Qt/Weather/WeatherFooter.h"

#include <QDesktopServices>
#include <QUrl>
#include <QVBoxLayout>
#include "Foundation/LocaleSource.h"
#include "Foundation/WeatherTexts.h"
#include "UI/Qt/Dropdown/FooterButton.h"
#include "UI/Qt/Dropdown/StackBox.h"
#include "UI/Qt/Weather/WeatherPainting.h"
#include "UI/Qt/Weather/WeatherText.h"
#include "UI/Values/DateFormatters.h"
#include "UI/Values/VNColor.h"
#include "UI/Values/VNFont.h"
#include "UI/Weather/VNWeather.h"
#include "UI/Weather/WeatherFooterNotes.h"

namespace varnel {

namespace {

constexpr double weatherFooterStackSpacing = 6;
constexpr double textSpacing = 1;
constexpr double textPadding = 4;
constexpr double notesPadding = 4;

}  // namespace

WeatherFooter::WeatherFooter(const WeatherLocation&, const std::optional<WeatherState>& state,
                             const WeatherProviderInfo& provider, Date now, Refresh refresh,
                             std::function<void()> openSettings, bool staticRendering,
                             WeatherRefreshNote refreshNote, QWidget* parent)
    : QWidget(parent),
      refreshAction_(std::move(refresh)),
      refreshNote_(refreshNote ? std::move(refreshNote) : std::make_shared<std::optional<std::string>>()) {
    const std::string locale = LocaleSource::current().name();
    const std::string machineZone = DateFormatters::machineZoneID();
    // The note helpers take a pointer, null when there is no state.
    const WeatherState* current = state ? &*state : nullptr;
    status_ = WeatherFooterNotes::statusNote(current, now, locale, machineZone);
    // The wrap width is the card content width plus 12 on each side, less the text padding on each
    // side.
    const double width = WeatherPainting::cardContentWidth() + 2 * 12 - 2 * textPadding;

    // Columns as wide as the dropdown, their texts at the leading edge.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(static_cast<int>(weatherFooterStackSpacing));
    auto* texts = new QWidget;
    auto* textColumn = new QVBoxLayout(texts);
    textColumn->setSpacing(static_cast<int>(textSpacing));
    textColumn->setContentsMargins(static_cast<int>(textPadding), 0, static_cast<int>(textPadding), 0);
    // The notes label starts empty; showNotes fills it in once the footer is built.
    notes_ = new WeatherText({}, VNFont::detail, VNWeather::noteText);
    notes_->wrapping(width).bottomPadding(notesPadding);
    textColumn->addWidget(notes_, 0, Qt::AlignLeft);
    // Without an update line update_ stays null, and updateText then returns none.
    if (const auto line = WeatherFooterNotes::updateLine(current, locale, machineZone)) {
        update_ = new WeatherText(*line, VNFont::detail, VNColor::textSecondary);
        textColumn->addWidget(update_, 0, Qt::AlignLeft);
    }
    attribution_ = new WeatherText(provider.attribution, VNFont::detail, VNWeather::skyText);
    // In a still rendering, or when the provider gives no address, the attribution is plain text
    // with no link.
    if (!staticRendering && !provider.attributionURL.empty()) {
        const QUrl url(QString::fromStdString(provider.attributionURL));
        attribution_->link([url] { QDesktopServices::openUrl(url); });
    }
    textColumn->addWidget(attribution_, 0, Qt::AlignLeft);
    column->addWidget(texts);

    auto* buttons = new QWidget;
    StackBox* row = StackBox::row(weatherFooterStackSpacing, StackAlignment::center, buttons);
    // A missing state counts as not loading.
    const bool loading = current != nullptr && current->isLoading;
    refresh_ = new FooterButton(
        LabelText::verbatim(loading ? weatherText("Refreshing\u2026") : weatherText("Refresh")),
        "arrow.clockwise", [this] { pressRefresh(); });
    // Without a contact, or with the one the service refused, a press could ask nothing.
    refresh_->setEnabled(!loading && WeatherFooterNotes::refreshCanAsk(current));
    row->addWidget(refresh_);
    row->addSpacer(0);
    settings_ = new FooterButton(LabelText::verbatim(weatherText("Settings")), "slider.horizontal.3",
                                 std::move(openSettings));
    row->addWidget(settings_);
    column->addWidget(buttons);
    // This has to run after notes_ exists, to fill the notes line and show or hide it.
    showNotes();
}

std::optional<std::string> WeatherFooter::notesText() const {
    return WeatherFooterNotes::notesLine(status_, *refreshNote_);
}

std::optional<std::string> WeatherFooter::updateText() const {
    if (update_ == nullptr) return std::nullopt;
    return update_->text();
}

void WeatherFooter::showNotes() {
    const std::optional<std::string> text = notesText();
    // With no text the label is emptied and hidden, so it takes no room in the column.
    notes_->setText(text.value_or(std::string()));
    notes_->setVisible(text.has_value());
    updateGeometry();
}

void WeatherFooter::pressRefresh() {
    const std::optional<ManualRefreshResult> result =
        refreshAction_ ? refreshAction_() : std::optional<ManualRefreshResult>();
    *refreshNote_ = result ? WeatherFooterNotes::refreshNoteText(*result, LocaleSource::current().name(),
                                                                 DateFormatters::machineZoneID())
                           : std::nullopt;
    showNotes();
}

}  // namespace varnel
