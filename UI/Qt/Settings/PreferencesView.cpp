/*
 * Builds the settings window's content as two columns: the sidebar and a detail widget that holds
 * one page at a time. The constructor makes the window model, a preview adapter on that model's
 * preview data, a live adapter on the dashboard model, and the page context that every page
 * builder receives. Two rearming observations watch the model's sidebar and selection. Each change
 * queues a zero-delay call that redraws the sidebar and, for a selection, swaps the page. The
 * destructor cancels both observations, then deletes the detail column before the owned models go.
 */
#include "UI/Qt/Settings/PreferencesView.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <algorithm>
#include "UI/MenuBar/BarRoundAdapter.h"
#include "UI/Qt/Dropdown/DropdownAppearance.h"
#include "UI/Qt/Settings/SettingsColors.h"
#include "UI/Qt/Settings/SettingsPageContext.h"
#include "UI/Qt/Settings/SettingsSidebar.h"
#include "UI/Values/VNColor.h"
#include "UI/Values/VNTextStyle.h"
#include "UI/ViewModels/DashboardModel.h"

namespace varnel {

// The context holds references to `*window_` and `*previewBar_`, so both must exist before
// `context_` is built from them.
PreferencesView::PreferencesView(DashboardModel& model, PreferencesPane initialPane,
                                 MenuBarRenderer& renderer, VNActions actions, SettingsPageBuilders builders,
                                 bool offersOpenMeteo, QWidget* parent)
    : QWidget(parent),
      window_(std::make_unique<PreferencesWindowModel>(model, initialPane)),
      previewBar_(std::make_unique<BarRoundAdapter>(window_->previewData())),
      liveBar_(std::make_unique<BarRoundAdapter>(model)),
      context_(std::make_unique<SettingsPageContext>(SettingsPageContext{
          *window_, renderer, *previewBar_, std::move(actions), offersOpenMeteo, liveBar_.get()})),
      builders_(std::move(builders)),
      sidebar_(new SettingsSidebar),
      detail_(new QWidget),
      pagePane_(initialPane) {
    setObjectName(QStringLiteral("PreferencesView"));
    setMinimumSize(minimumWidth, minimumHeight);
    // The standard widgets of the pages (labels, buttons) take the body style.
    setFont(widgetFont(VNTextStyle::body));
    auto* columns = new QHBoxLayout(this);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(0);
    columns->addWidget(sidebar_);
    columns->addWidget(detail_, 1);
    auto* detailLayout = new QHBoxLayout(detail_);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    // A sidebar click only selects in the model. The page follows through the selection
    // observation, one event-loop turn later.
    sidebar_->onSelect = [this](const PreferencesPane& pane) { window_->select(pane); };
    setFocusProxy(sidebar_);

    // The first lambda reads `sidebar()` so that the observation tracks it. The second runs on a
    // change and defers the redraw with a zero timer, so it runs after the events already queued
    // rather than inside the model's change.
    sidebarObservation_ =
        Observation::rearming([this] { (void)window_->sidebar(); },
                              [this] { QTimer::singleShot(0, this, [this] { showSidebar(); }); });
    // A new selection moves the sidebar's highlight and then replaces the page.
    selectionObservation_ = Observation::rearming([this] { (void)window_->selection(); },
                                                  [this] {
                                                      QTimer::singleShot(0, this, [this] {
                                                          showSidebar();
                                                          showPage();
                                                      });
                                                  });
    showSidebar();
    // The first page is built here, not through `showPage`, so `onPageChange` is not called for
    // it. `pagePane_` takes `shownPane()`, which need not equal `initialPane`.
    page_ = builders_.build(window_->shownPane(), *context_);
    pagePane_ = window_->shownPane();
    detailLayout->addWidget(page_);
}

PreferencesView::~PreferencesView() {
    sidebarObservation_.cancel();
    selectionObservation_.cancel();
    // The pages (also one whose deletion is still queued) read the window's model and the preview
    // adapter: they go first.
    delete detail_;
    // `page_` was a child of `detail_` and is gone with it, so both pointers are cleared.
    detail_ = nullptr;
    page_ = nullptr;
}

void PreferencesView::showSidebar() { sidebar_->setContent(window_->sidebar(), window_->selection()); }

void PreferencesView::showPage() {
    const PreferencesPane pane = window_->shownPane();
    // The same pane is already shown, so the page is not rebuilt and keeps its state.
    if (page_ != nullptr && pane == pagePane_) return;
    QWidget* next = builders_.build(pane, *context_);
    // The new page joins the layout before the old one is hidden. The old page is deleted only
    // once control is back in the event loop.
    detail_->layout()->addWidget(next);
    if (page_ != nullptr) {
        page_->hide();
        page_->deleteLater();
    }
    page_ = next;
    pagePane_ = pane;
    if (onPageChange) onPageChange(pane);
}

// The minimum height is returned when there is no page or no scroll area with a column. Only the
// first scroll area that has a column counts: the page itself if it is one, otherwise its first
// descendant area. Example: width 900 with a sidebar hint of 200 gives detailWidth 700. A column
// of 640 at that width with frame 1 gives 642, and max(520, 642) = 642.
int PreferencesView::fittingHeight(int width) const {
    int height = minimumHeight;
    if (page_ == nullptr) return height;
    const int detailWidth = width - sidebar_->sizeHint().width();
    // A page that scrolls: its column as tall as it is at the detail's width.
    QList<QScrollArea*> areas = page_->findChildren<QScrollArea*>();
    if (auto* area = qobject_cast<QScrollArea*>(page_)) areas.prepend(area);
    for (const QScrollArea* area : areas) {
        const QWidget* column = area->widget();
        if (column == nullptr) continue;
        const int needed =
            column->hasHeightForWidth() ? column->heightForWidth(detailWidth) : column->sizeHint().height();
        height = std::max(height, needed + 2 * area->frameWidth());
        break;
    }
    return height;
}

void PreferencesView::selectPane(const PreferencesPane& pane) { window_->select(pane); }

void PreferencesView::setAppearancePreference(AppearancePreference preference) {
    bool dark = preference == AppearancePreference::dark;
    if (preference == AppearancePreference::system)
        dark = QApplication::palette().color(QPalette::Window).lightness() < 128;
    setAppearance(this, dark ? AppearanceVariant::dark : AppearanceVariant::light);
}

void PreferencesView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Example: a sidebar 200 wide has right() 199, so the detail fill starts at x 200 and is
    // width() − 200 wide.
    const QRect sidebar(0, 0, sidebar_->width(), height());
    painter.fillRect(sidebar, qtColorIn(this, VNColor::sidebarBackground));
    painter.fillRect(QRect(sidebar.right() + 1, 0, width() - sidebar.width(), height()),
                     qtColorIn(this, VNColor::popoverBackground));
}

void PreferencesView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The window model is told on every show. The sidebar takes focus only on the first show;
    // later shows leave focus where it was.
    window_->startShowing();
    if (!focusedOnce_) {
        focusedOnce_ = true;
        sidebar_->setFocus(Qt::OtherFocusReason);
    }
}

}  // namespace varnel
