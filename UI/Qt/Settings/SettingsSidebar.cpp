/*
 * Builds and draws the settings window's sidebar list. `setContent` rebuilds the list items
 * together with `rows_`, a vector of optional rows in which an empty entry stands for the header,
 * placed between the fixed rows and the module rows. The delegate looks rows up in that vector by
 * item index to size and paint them, so items and `rows_` must stay index-aligned. A change of
 * current row is passed to `onSelect` as the row's pane, except while `setContent` moves the row
 * itself, which `showing_` marks.
 */
#include "UI/Qt/Settings/SettingsSidebar.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include "UI/Drawing/Bitmap.h"
#include "UI/Qt/Dropdown/DropdownAppearance.h"
#include "UI/Qt/QtFonts.h"
#include "UI/Qt/QtSymbolImages.h"
#include "UI/Qt/Settings/SettingsColors.h"
#include "UI/Values/VNColor.h"
#include "UI/Values/VNFont.h"
#include "UI/Values/VNTextStyle.h"

namespace varnel {

namespace {

// Item data role under which each item records its own position in `rows_`, written when the row
// is added.
constexpr int rowRole = Qt::UserRole + 1;
constexpr double settingsSidebarSymbolSize = 14;
// Width of the symbol column in points: with 6-point gaps on both sides, the title starts 6 + 22 +
// 6 = 34 points right of the row frame's left edge.
constexpr double symbolColumn = 22;

// Draws a row: the selection, the symbol in the row's tint (the accent on the fixed rows), the title
// and the state word; the header in the subheadline style, secondary.
class SidebarDelegate final : public QStyledItemDelegate {
public:
    // Parented to the sidebar, so Qt deletes the delegate with the list; the reference lets it
    // read the rows the list currently shows.
    explicit SidebarDelegate(SettingsSidebar& sidebar) : QStyledItemDelegate(&sidebar), sidebar_(sidebar) {}

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
        // The header, for which `rowAt` gives no row, is 26 high; every other row is `rowHeight`
        // (28) high, and all rows are the fixed column width.
        return {SettingsSidebar::columnWidth, sidebar_.rowAt(index.row()) ? SettingsSidebar::rowHeight : 26};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const AppearanceVariant appearance = appearanceOf(&sidebar_);
        // Inset 8 on each side and 1 at top and bottom, so neighbouring selection highlights never
        // touch.
        const QRectF frame = QRectF(option.rect).adjusted(8, 1, -8, -1);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const std::optional<SidebarRow> row = sidebar_.rowAt(index.row());
        // The header is never drawn selected; its text is read from `shown()`, the same sidebar
        // whose header text `setContent` gave the item.
        if (!row) {
            painter->setFont(widgetFont(VNTextStyle::subheadline));
            painter->setPen(qtColorOf(VNColor::textSecondary.resolve(appearance)));
            painter->drawText(frame.adjusted(8, 6, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                              QString::fromStdString(sidebar_.shown().modulesHeader));
            painter->restore();
            return;
        }
        if (option.state & QStyle::State_Selected) {
            QPainterPath selection;
            selection.addRoundedRect(frame, 6, 6);
            const AdaptiveColor fill =
                sidebar_.hasFocus() ? SettingsColors::accent : SettingsColors::selectedRow;
            painter->fillPath(selection, qtColorOf(fill.resolve(appearance)));
        }
        // White symbol and text are used only on the accent fill, which needs both a selected row
        // and a focused list; a selected row in an unfocused list keeps its normal colours.
        const bool onAccent = (option.state & QStyle::State_Selected) && sidebar_.hasFocus();
        const Color tint =
            onAccent ? Color::white(1) : row->tint.value_or(SettingsColors::accent).resolve(appearance);
        // The symbol is requested at the device's pixel ratio so it stays sharp on high-density
        // screens; a painter without a device falls back to 1.
        const double scale = painter->device() != nullptr ? painter->device()->devicePixelRatioF() : 1;
        const Bitmap& symbol = widgetSymbols().image(row->symbolName, tint, scale, settingsSidebarSymbolSize);
        if (!symbol.isEmpty()) {
            // This QImage constructor uses the bitmap's bytes in place rather than copying them,
            // so the image is drawn before this scope ends.
            QImage image(symbol.bytes(), symbol.width(), symbol.height(), symbol.bytesPerRow(),
                         QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(symbol.scale());
            const Size size = symbol.pointSize();
            // Centres the symbol in the 22-point column: a 14-point-wide symbol starts at 6 + (22
            // − 14) / 2 = 10 points from the frame's left.
            painter->drawImage(QPointF(frame.left() + 6 + (symbolColumn - size.width) / 2,
                                       frame.center().y() - size.height / 2),
                               image);
        }
        const Color text = onAccent ? Color::white(1) : primaryText.resolve(appearance);
        QRectF textFrame = frame.adjusted(6 + symbolColumn + 6, 0, -6, 0);
        if (row->stateWord) {
            painter->setFont(widgetFont(VNFont::caption));
            painter->setPen(
                qtColorOf(onAccent ? Color::white(0.8) : VNColor::textTertiary.resolve(appearance)));
            const QString word = QString::fromStdString(*row->stateWord);
            painter->drawText(textFrame, Qt::AlignRight | Qt::AlignVCenter, word);
            // Measured while the caption font is still set, before the title's body font replaces
            // it; the title's frame loses the word's width plus 4, so an elided title stops short
            // of the word.
            textFrame.setRight(textFrame.right() - painter->fontMetrics().horizontalAdvance(word) - 4);
        }
        painter->setFont(widgetFont(VNTextStyle::body));
        painter->setPen(qtColorOf(text));
        const QString title = painter->fontMetrics().elidedText(
            QString::fromStdString(row->title), Qt::ElideRight, static_cast<int>(textFrame.width()));
        painter->drawText(textFrame, Qt::AlignLeft | Qt::AlignVCenter, title);
        painter->restore();
    }

private:
    SettingsSidebar& sidebar_;
};

}  // namespace

SettingsSidebar::SettingsSidebar(QWidget* parent) : QListWidget(parent) {
    // A fixed width keeps the column steady; with auto-fill off on both the list and its viewport,
    // whatever lies behind the list shows through.
    setFixedWidth(columnWidth);
    setFrameShape(QFrame::NoFrame);
    setViewportMargins(0, 10, 0, 0);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setItemDelegate(new SidebarDelegate(*this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setAccessibleName(QStringLiteral("Settings"));
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QListWidget::currentRowChanged, this, [this](int index) {
        // Ignores row changes that `setContent` causes itself; the header and index −1 give no
        // row, so they never reach `onSelect`.
        if (showing_) return;
        if (const std::optional<SidebarRow> row = rowAt(index); row && onSelect) onSelect(row->pane);
    });
}

std::optional<SidebarRow> SettingsSidebar::rowAt(int index) const {
    // Any out-of-range index, −1 included, gives no row, as the header does.
    if (index < 0 || static_cast<std::size_t>(index) >= rows_.size()) return std::nullopt;
    return rows_[static_cast<std::size_t>(index)];
}

int SettingsSidebar::indexOf(const PreferencesPane& pane) const {
    // Linear search that skips the header's empty entry; the first row whose pane matches wins.
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i] && rows_[i]->pane == pane) return static_cast<int>(i);
    return -1;
}

void SettingsSidebar::setContent(const Sidebar& sidebar, const std::optional<PreferencesPane>& selection) {
    showing_ = true;
    // The items are rebuilt only when the content changed or nothing has been built yet, the
    // second case covering a first call whose sidebar equals the default-constructed one;
    // otherwise only the selection below is updated.
    if (!(sidebar == sidebar_) || rows_.empty()) {
        sidebar_ = sidebar;
        rows_.clear();
        clear();
        const auto addRow = [this](const std::optional<SidebarRow>& row) {
            auto* item = new QListWidgetItem(this);
            item->setText(QString::fromStdString(row ? row->title : sidebar_.modulesHeader));
            if (row && row->stateWord)
                item->setData(Qt::AccessibleDescriptionRole, QString::fromStdString(*row->stateWord));
            // Recorded before `push_back`, so the stored value equals the row's position in
            // `rows_`.
            item->setData(rowRole, static_cast<int>(rows_.size()));
            // Only enabled, not selectable: clicks and arrow keys cannot make the header current.
            if (!row) item->setFlags(Qt::ItemIsEnabled);
            rows_.push_back(row);
        };
        for (const SidebarRow& row : sidebar_.fixedRows)
            addRow(row);
        addRow(std::nullopt);
        for (const SidebarRow& row : sidebar_.moduleRows)
            addRow(row);
    }
    // A pane that no row shows gives −1, which `setCurrentRow` takes as no current row;
    // `clearSelection` then makes sure nothing stays highlighted.
    const int index = selection ? indexOf(*selection) : -1;
    if (currentRow() != index) setCurrentRow(index);
    if (index < 0) clearSelection();
    showing_ = false;
}

}  // namespace varnel
