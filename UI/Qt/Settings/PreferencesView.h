#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include "Foundation/Observation.h"
#include "UI/Qt/Settings/SettingsPageBuilders.h"
#include "UI/Settings/PreferencesWindowModel.h"
#include "UI/Values/AppearancePreference.h"
#include "UI/Values/VNActions.h"

namespace varnel {

class BarRoundAdapter;
class DashboardModel;
class MenuBarRenderer;
class SettingsSidebar;
struct SettingsPageContext;

/// The whole content of the settings window: the 200-point sidebar on `VNColor.sidebarBackground`,
/// which holds the keyboard focus when the view comes on screen, and the selected page on
/// `VNColor.popoverBackground`, stretched to the detail's full width; at least 720 × 520 points.
/// The sidebar follows the model's modules at once; a new selection builds its page through
/// `builders` (none selected: General) and drops the page shown before. The view owns the window's
/// model, and with it the preview copy made when the view is made. Main thread; `model` and
/// `renderer` outlive the view.
class PreferencesView final : public QWidget {
public:
    PreferencesView(DashboardModel& model, PreferencesPane initialPane, MenuBarRenderer& renderer,
                    VNActions actions, SettingsPageBuilders builders = SettingsPageBuilders::standard(),
                    bool offersOpenMeteo = false, QWidget* parent = nullptr);
    ~PreferencesView() override;

    PreferencesWindowModel& windowModel() const noexcept { return *window_; }
    SettingsSidebar* sidebar() const noexcept { return sidebar_; }
    /// The page shown now.
    QWidget* page() const noexcept { return page_; }
    /// The pane whose page is shown.
    const PreferencesPane& pagePane() const noexcept { return pagePane_; }
    /// The height at which the page shown, `width` wide with the sidebar, needs no scrolling.
    int fittingHeight(int width) const;
    /// Shows `pane`'s page (selected in the sidebar), after the events already queued.
    void selectPane(const PreferencesPane& pane);
    /// Called with the pane after another page came in the place of the one shown.
    std::function<void(const PreferencesPane&)> onPageChange;

    /// The appearance the view's own drawing and its pages take: light and dark as asked, system
    /// as the application's palette is (dark when its window colour is dark).
    void setAppearancePreference(AppearancePreference preference);

    static constexpr int minimumWidth = 720;
    static constexpr int minimumHeight = 520;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void showPage();
    void showSidebar();

    std::unique_ptr<PreferencesWindowModel> window_;
    std::unique_ptr<BarRoundAdapter> previewBar_;
    std::unique_ptr<BarRoundAdapter> liveBar_;
    std::unique_ptr<SettingsPageContext> context_;
    SettingsPageBuilders builders_;
    SettingsSidebar* sidebar_;
    QWidget* detail_;
    QWidget* page_ = nullptr;
    PreferencesPane pagePane_;
    Observation sidebarObservation_;
    Observation selectionObservation_;
    bool focusedOnce_ = false;
};

}  // namespace varnel
