#pragma once

#include <QPainterPath>
#include <QPixmap>
#include <QRegion>
#include <QWidget>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "UI/Drawing/Geometry.h"
#include "UI/Qt/DropdownContent.h"

namespace varnel {

/// The dropdown's window: frameless, with an arrow pointing up at a positioning rectangle (global
/// y-down coordinates), hanging below it; never animated. It is a tool window and not a Qt popup:
/// a popup grabs the mouse and would eat the click that closes it, which must reach its target.
///
/// `onDidClose` is called after every close: the owner's own (`close(true)` from `requestClose`)
/// and one the window manager asked for; `closeRequested()` tells them apart while it runs.
/// Main thread only.
class PopoverWindow final : public QWidget {
public:
    /// The height of the arrow above the content, in points.
    static constexpr int arrowHeight = 10;

    PopoverWindow();

    /// Replaces the hosted content (the previous one is deleted).
    void setContent(std::unique_ptr<DropdownContent> content);
    DropdownContent* content() const { return content_; }
    /// Sizes the content area; the window is as wide and `arrowHeight` taller.
    void setContentSize(Size size);
    Size contentSize() const { return contentSize_; }

    /// Shows the window below `rect` (global y-down), its arrow at the rectangle's centre, kept on
    /// the screen of the rectangle; raises and activates it so keys reach the application. Where
    /// the window has no room below a rectangle low on the screen, it stands above it instead, its
    /// arrow pointing down at it.
    void showRelativeTo(Rect rect);
    /// Shows the window to Qt alone, unmapped: its content is polished, laid out and takes its
    /// figures in as on screen, so that `showRelativeTo` maps it in the shape it keeps.
    void layOutUnseen();
    /// Moves the arrow (and the window) to a new positioning rectangle.
    void setPositioningRect(Rect rect);
    Rect positioningRect() const { return positioningRect_; }
    /// Whether the window stands above its positioning rectangle.
    bool isAbove() const { return above_; }
    /// How many times the window is put back where it was placed after something else (the window
    /// manager) moved it, before it stays where it was put: a manager that insists is not fought.
    static constexpr int placeKeptAgainstMoves = 3;
    /// Whether the window is shown (also unseen, see `layOutUnseen`).
    bool isShown() const { return isVisible(); }

    /// Appends the time each frame of the window took (its layouts, paints and flush, from the
    /// start of a repaint to its end) to `file`, one line per frame: "frame <microseconds>"; an
    /// empty name logs nothing. The file is opened for appending, so it may be emptied meanwhile.
    void setFrameLog(const std::string& file);

    /// Closes the window as its owner (not the window manager).
    void requestClose();
    bool closeRequested() const { return closeRequested_; }

    std::function<void()> onDidClose;
    /// Called when the content's ideal size may have changed (its layout asked the window to lay
    /// out again), so that the owner sizes the window anew.
    std::function<void()> onContentSizeChange;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;
    bool nativeEvent(const QByteArray& type, void* message, qintptr* result) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void place();
    void giveFirstFrameAsBackground();
    // Puts the shown window back where `place` put it when something else moved it, whether Qt
    // took the move in or only the window's new geometry was told.
    void keepPlace(bool askServer);
    bool handle(QEvent* event);
    int contentTop() const { return above_ ? 0 : arrowHeight; }
    // Where the window is clear and shows what lies under it: around the arrow and the corners.
    QRegion clearMargins() const;
    // The part of the body that the outline's fill alone covers, whole pixels.
    QRect bodyInterior() const;

    DropdownContent* content_ = nullptr;
    Size contentSize_{340, 0};
    Rect positioningRect_;
    double arrowX_ = 170;
    bool closeRequested_ = false;
    // The window's outline with its arrow, for the size and arrow place it was made for.
    QPainterPath outline_;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> frameLog_{nullptr, &std::fclose};
    // The screen under the window as it was before the window showed, where nothing composites.
    QPixmap backdrop_;
    QPoint backdropOrigin_;
    QSize outlineSize_;
    double outlineArrowX_ = -1;
    bool outlineAbove_ = false;
    bool above_ = false;
    // Where `place` put the window last (its frame's top left), and how many times since it was put
    // back there after a move of someone else's.
    std::optional<QPoint> placedAt_;
    int placeKept_ = 0;
    bool placeCheckPending_ = false;
    bool askServer_ = false;
    // The window's first frame stands as its background until its first paint.
    bool firstFrameAsBackground_ = false;
};

}  // namespace varnel
