#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include "Weather/Service/WeatherProviderInfo.h"
#include "Weather/Store/ManualRefreshResult.h"
#include "Weather/Store/WeatherState.h"
#include "Weather/WeatherLocation.h"

namespace varnel {

class FooterButton;
class WeatherText;

/// The note of the last press of Refresh, kept by the dropdown's host so that it outlives the
/// footer's rebuilds while the dropdown stays open.
using WeatherRefreshNote = std::shared_ptr<std::optional<std::string>>;

/// The weather dropdown's footer: the notes line (the state's note and the last refresh's, joined by
/// a middle dot), "Updated at …" while there is a report, the provider's attribution (a link to its
/// source, plain text in a still picture), then Refresh ("Refreshing…" and disabled while a request is
/// under way) and Settings. Times in the machine's zone. Main thread.
class WeatherFooter final : public QWidget {
public:
    /// Asks the store for a refresh of the shown place; none when there is no store.
    using Refresh = std::function<std::optional<ManualRefreshResult>()>;

    WeatherFooter(const WeatherLocation& location, const std::optional<WeatherState>& state,
                  const WeatherProviderInfo& provider, Date now, Refresh refresh,
                  std::function<void()> openSettings, bool staticRendering, WeatherRefreshNote refreshNote,
                  QWidget* parent = nullptr);

    /// The notes line as shown; none when it is left out.
    std::optional<std::string> notesText() const;
    std::optional<std::string> updateText() const;
    FooterButton* refreshButton() const noexcept { return refresh_; }
    FooterButton* settingsButton() const noexcept { return settings_; }
    WeatherText* attribution() const noexcept { return attribution_; }
    /// What a press of Refresh does.
    void pressRefresh();

private:
    void showNotes();

    std::optional<std::string> status_;
    Refresh refreshAction_;
    WeatherRefreshNote refreshNote_;
    WeatherText* notes_ = nullptr;
    WeatherText* update_ = nullptr;
    WeatherText* attribution_ = nullptr;
    FooterButton* refresh_ = nullptr;
    FooterButton* settings_ = nullptr;
};

}  // namespace varnel
