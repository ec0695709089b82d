#pragma once

#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <map>
#include <optional>

#include "UI/MenuBar/ClosureMenuItem.h"
#include "UI/MenuBar/StatusBarModel.h"
#include "UI/MenuBar/TrayPicture.h"

namespace varnel {

class QtStatusNotifierItems;

/// The status bar on a Linux desktop: the status bar model's items and placement (one policy
/// everywhere), shown in the desktop's panel as status notifier items where a panel hosts them, and
/// otherwise in a strip window of its own.
///
/// The strip is a dock across the top of the primary screen, below and beside the desktop's other
/// docks there (on every workspace, out of the taskbar and pager, its height reserved with a strut), 24 pt
/// high at the screen's panel scale
/// (`panelScale`: 36 px at 96 dpi, following the screen's logical dpi; device pixels follow its
/// pixel ratio). Items stand right to left at their true widths; layers are drawn from their
/// scale-2 images at the panel scale. Frames, screens and the published places are in the
/// window system's pixels; the model behind keeps points.
///
/// Screens come from QGuiApplication (the primary screen, followed when it changes); the appearance
/// is light until `setDark` says otherwise, and the whole width is filled with the bar colour of
/// it. A mouse press on an item reaches its
/// click handler with the x in the item's button coordinates; a right press or Ctrl+press is a
/// right click.
///
/// A Ctrl+press on an item followed by a drag moves the item along the strip (this desktop's
/// reordering drag); its release saves the item's new position (see `StatusBarModel`). A
/// Ctrl+press released without a drag is a Control-click, delivered on the release. With `snapshotFile` set,
/// the window is saved as a PNG there every 5 s.
///
/// With a tray bus, the items go to the panel while a status notifier host is there
/// (`QtStatusNotifierItems`) and the strip is hidden; when the host goes, they come back to the
/// strip with their ids, order and state, and go again when it returns. In the panel, an item's
/// frame on screen is the panel's box for it (its side where the panel tells it, else a bar's
/// height) centred where the panel last clicked it or opened its menu (below the point, or below the
/// panel when the point lies in a reserved top area), and the panel owns the order.
///
/// Main thread only.
class QtStripHost final : public StatusBarHost {
public:
    /// Where the items may go besides the strip.
    struct Tray {
        /// The bus on which a status notifier host is looked for (empty: the session bus).
        std::string busAddress;
    };
    /// A strip only (no tray), or a tray on `tray`'s bus while a host is there.
    explicit QtStripHost(std::string snapshotFile = {}, std::optional<Tray> tray = std::nullopt);
    ~QtStripHost() override;
    QtStripHost(const QtStripHost&) = delete;
    QtStripHost& operator=(const QtStripHost&) = delete;

    StatusItemID createItem(double length = variableLength) override;
    void removeItem(StatusItemID item) override;
    double length(StatusItemID item) const override { return bar_.length(item); }
    void setLength(StatusItemID item, double length) override;
    std::optional<double> buttonHeight(StatusItemID item) const override { return bar_.buttonHeight(item); }
    void setLayerCount(StatusItemID item, std::size_t count) override;
    std::size_t layerCount(StatusItemID item) const override { return bar_.layerCount(item); }
    void setLayerGeometry(StatusItemID item, std::size_t layer, Rect frame, double scale) override;
    void setLayerContents(StatusItemID item, std::size_t layer, const Bitmap* image) override;
    void setLayerPainter(StatusItemID item, std::size_t layer, LayerPainter painter) override {
        bar_.setLayerPainter(item, layer, std::move(painter));
    }
    void setHighlight(StatusItemID item, const StatusItemHighlight& highlight) override;
    void setAccessibilityLabel(StatusItemID item, const std::string& label) override;
    void setFigure(StatusItemID item, const std::string& figure, std::string_view mark) override;
    void setAccessibilityChildren(StatusItemID item, std::vector<StatusAccessibilityChild> children) override;
    void updateAccessibilityChild(StatusItemID item, std::size_t index, const std::string& label,
                                  Rect frame) override;
    bool isDark(StatusItemID item) const override { return bar_.isDark(item); }
    void setAppearanceHandler(StatusItemID item, std::function<void()> handler) override;
    void setClickHandler(StatusItemID item, std::function<void(const StatusClick&)> handler) override;
    void beginBatch() override;
    void commit() override;
    std::optional<Rect> screenFrame(StatusItemID item) const override;
    std::vector<StatusBarScreen> screens() const override;
    void setAutosaveName(StatusItemID item, const std::optional<std::string>& name) override;
    std::optional<std::string> autosaveName(StatusItemID item) const override {
        return bar_.autosaveName(item);
    }
    const void* window(StatusItemID item) const override { return bar_.window(item); }

    /// The store of saved positions and the centre of window moves (see `StatusBarModel`).
    void setPositions(Defaults* positions);
    void setNotificationCenter(NotificationCenter* center) { bar_.setNotificationCenter(center); }

    /// The window showing the strip.
    QWidget& window();
    /// Saves the window as a PNG; false when it could not be written.
    bool saveSnapshot(const std::string& file);
    /// The placement model and item state behind the window.
    const StatusBarModel& bar() const { return bar_; }
    /// Shows the strip in the dark or the light appearance; the items' appearance handlers redraw them.
    void setDark(bool dark);
    /// Whether the strip takes the appearance of a panel that hosts status items and keeps them out
    /// (the desktop's appearance, where the user chose none): dark below a dark panel.
    void setFollowsPanel(bool follows);

    /// True while the items are in the desktop's panel rather than the strip: while a status
    /// notifier host is there and shows them legibly.
    bool isInTray() const;
    /// Why the items are in the strip although a panel hosts status items (its boxes are too small
    /// for a legible figure); none otherwise.
    std::optional<std::string> trayRefusal() const;
    /// The panel's setting to change to have the items in it, while `trayRefusal()` says why they
    /// are not and the panel tells its settings.
    std::optional<TrayPicture::TrayRemedy> trayRemedy() const;
    /// Reads the panel's settings again (its boxes, and the setting that brings them to a legible
    /// size), as when the panel tells of their change; a changed refusal is told to `onTrayRefusal`.
    void readPanelSettings();
    /// Called with `trayRefusal()` whenever it changes (a panel came, went or changed its boxes or
    /// the setting that brings them back).
    std::function<void(const std::optional<std::string>&)> onTrayRefusal;
    /// The square box the panel shows the items in, while they are in a panel that fits them into
    /// squares (its side where it tells it, else the smallest legible one); none otherwise.
    std::optional<PanelSquare> traySquare() const;
    /// Called with `traySquare()` whenever it changes (the panel's boxes or colour changed, the
    /// items came to it or left it).
    std::function<void(const std::optional<PanelSquare>&)> onTraySquare;
    /// The status notifier items; none without a tray.
    QtStatusNotifierItems* tray() { return tray_.get(); }
    /// The status item menu of an item, for a panel about to show it.
    void setTrayMenus(std::function<std::optional<MenuModel>(StatusItemID)> menuOf);
    /// Delivers a click to the item's click handler, as a press on it would; false without one.
    bool click(StatusItemID item, const StatusClick& click) { return bar_.click(item, click); }

    /// The strip's pixels per point of the pictures on a screen of `logicalDpi`: 1.5 at 96 dpi,
    /// where the pictures' smallest labels are 8 px tall; never below 1.
    static double panelScale(double logicalDpi);
    /// The strip's pixels per point now.
    double scale() const noexcept { return scale_; }

    /// The X11 property of the strip window that lists the own items' places.
    static constexpr std::string_view itemsProperty = "_VARNEL_STATUS_ITEMS";

private:
    class Window;
    void changed();
    // Brings the strip's picture up to date and repaints the part of the window it changed.
    void redraw();
    /// Writes the own items' places as the strip window's text property `itemsProperty`, separated
    /// by ';': the autosave name (else the item's number), its left x and width in screen pixels. It
    /// names the items for tools outside the program (the end-to-end driver among them).
    void publishItems();
    void followScreen();
    // The strip's frame in the window system's pixels: across the top of the primary screen, below
    // and beside the other docks there.
    Rect room() const;
    // Shows the items where they belong now: the panel or the strip.
    void place();
    // Shows the items in the appearance of where they are: the strip's, or the panel's.
    void applyDark();

    StatusBarModel bar_;
    // The strip at the window's scale, kept between redraws; drawn at the window's right edge.
    StatusBarModel::StripPicture picture_;
    std::unique_ptr<Window> window_;
    std::unique_ptr<QObject> context_;
    std::unique_ptr<QtStatusNotifierItems> tray_;
    // Where the panel last clicked each item, in screen coordinates.
    std::map<StatusItemID, Point> trayClicks_;
    double scale_ = 1;
    bool stripDark_ = false;
    bool followsPanel_ = false;
    // The last reason given for keeping the items out of a panel that hosts them.
    std::string toldRefusal_;
    std::optional<std::string> reportedRefusal_;
    std::optional<PanelSquare> reportedSquare_;
    // The strip's frame when it last followed the screen; it follows again when the docks' changes
    // (a panel that comes, goes or changes its size) give it another while it is shown.
    Rect room_;
    QTimer snapshotTimer_;
    std::string snapshotFile_;
    // The items' text being built, and the text last written to the window.
    std::string publishing_;
    std::optional<std::string> published_;
};

}  // namespace varnel
