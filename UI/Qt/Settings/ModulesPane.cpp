/*
 * Builds the modules pane of the Menu Bar settings. It holds a bar-mode picker, a preview section
 * with the arrange strip and a notch line, an off-bar tray, a notch section of checkboxes, and a
 * disclosure group of reorderable lists. The constructor builds the fixed sections once. refresh
 * then copies the model's content into footers and visibility, and it rebuilds the notch
 * checkboxes and order lists only when their data differs from what was last built. Changes to the
 * content or the pending state schedule a coalesced refresh. Every control, menu and drag writes
 * only to the model, and a pending turn-on request opens a window-modal alert.
 */
#include "UI/Qt/Settings/ModulesPane.h"

#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>
#include "Foundation/TextCatalog.h"
#include "UI/Qt/Dropdown/DropdownAppearance.h"
#include "UI/Qt/Dropdown/ModuleBadge.h"
#include "UI/Qt/QtMainExecutor.h"
#include "UI/Qt/Settings/ArrangeDrag.h"
#include "UI/Qt/Settings/BarArrangeStrip.h"
#include "UI/Qt/Settings/BarPreviewFit.h"
#include "UI/Qt/Settings/DisclosureGroup.h"
#include "UI/Qt/Settings/FormRow.h"
#include "UI/Qt/Settings/FormSection.h"
#include "UI/Qt/Settings/FormText.h"
#include "UI/Qt/Settings/MenuBarStrip.h"
#include "UI/Qt/Settings/ModuleRow.h"
#include "UI/Qt/Settings/OffBarTray.h"
#include "UI/Qt/Settings/SegmentedPicker.h"
#include "UI/Qt/Settings/SettingsColors.h"
#include "UI/Qt/Settings/SettingsForm.h"
#include "UI/Qt/Settings/SettingsPageContext.h"
#include "UI/Settings/ModuleSettingsBinding.h"
#include "UI/Settings/PreferencesWindowModel.h"
#include "UI/Values/VNColor.h"
#include "UI/Values/VNTextStyle.h"
#include "UI/ViewModels/DashboardModel.h"

namespace varnel {

namespace {

// A MIME format used only for order-row drags. A list accepts a drop only when the data has this
// format and carries that list's own index.
const QString rowFormat = QStringLiteral("application/x-com.ostrand.VarnelZuvuz.order-row");

QString qt(const std::string& text) { return QString::fromStdString(text); }

/// A row of the page's cards: its content inside margins, as tall as the content needs at the width
/// it is given, also when nothing in it wraps (a card's column asks its rows for a height for their
/// width, and a row with a layout of its own would answer for the layout, not the content).
class PaneRow final : public QWidget {
public:
    // The content is reparented into the row, and the row has no layout of its own: it places the
    // content itself in resizeEvent and on LayoutRequest.
    PaneRow(QWidget* content, QMargins margins) : content_(content), margins_(margins) {
        content_->setParent(this);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    QWidget* content() const { return content_; }
    QSize sizeHint() const override {
        // A hidden content makes the row zero-sized, so the row disappears from its card without
        // leaving a gap.
        if (content_->isHidden()) return {};
        return content_->sizeHint() +
               QSize(margins_.left() + margins_.right(), margins_.top() + margins_.bottom());
    }
    // The minimum height is the height needed at the current width, so the card cannot squeeze the
    // row shorter than its wrapped content.
    QSize minimumSizeHint() const override { return {0, heightForWidth(width())}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        if (content_->isHidden()) return 0;
        // Example: a width of 300 with 8-point leading and trailing margins gives an inner width
        // of 284. The inner width is clamped at 0 when the margins exceed the width. Content
        // without height-for-width answers with its size-hint height instead.
        const int inner = std::max(0, width - margins_.left() - margins_.right());
        const int height =
            content_->hasHeightForWidth() ? content_->heightForWidth(inner) : content_->sizeHint().height();
        return height + margins_.top() + margins_.bottom();
    }

protected:
    void resizeEvent(QResizeEvent*) override { content_->setGeometry(rect().marginsRemoved(margins_)); }
    bool event(QEvent* event) override {
        // The content's size changed: tell the card, and place the content again.
        if (event->type() == QEvent::LayoutRequest) {
            // Makes the parent card ask heightForWidth again now that the content's needs have
            // changed.
            updateGeometry();
            content_->setGeometry(rect().marginsRemoved(margins_));
        }
        return QWidget::event(event);
    }

private:
    QWidget* content_;
    QMargins margins_;
};

/// `content` inside insets of a row.
QWidget* insetBy(QWidget* content, int top, int leading, int bottom, int trailing) {
    // QMargins takes left, top, right, bottom, so the arguments are reordered here. For example,
    // insetBy(x, 8, 12, 8, 8) gives 12 on the left and 8 on the right.
    return new PaneRow(content, QMargins(leading, top, trailing, bottom));
}

}  // namespace

/// One list of "Order with lists": a module row per entry, reordered by dragging a row within the
/// list (a real drag of its own kind, taken only by the list it came from); in combined mode each
/// row has the menu that moves it to the other group.
class ModulesPane::OrderList final : public QWidget {
public:
    // The group is copied, so the list keeps the kinds and titles it was built from. When the
    // model's groups change, the whole list is replaced by rebuildLists rather than updated.
    OrderList(ModulesPane& pane, std::size_t index, const OrderGroup& group)
        : pane_(pane), index_(index), group_(group) {
        setAcceptDrops(true);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        if (group.title) {
            auto* title = new FormText(*group.title, VNTextStyle::headline);
            title->setContentsMargins(0, 6, 0, 0);
            column->addWidget(title);
        }
        // An empty group shows its empty text in place of rows.
        if (group.kinds.empty())
            column->addWidget(new FormText(group.emptyText, VNTextStyle::body, VNColor::textTertiary));
        const SettingsPageContext& context = pane.context_;
        for (ModuleKind kind : group.kinds) {
            // Each row gets its own binding to that module's settings in the dashboard
            // preferences, so its switch edits that module directly.
            auto* row = new ModuleRow(kind, moduleSettingsBinding(pane.model_.dashboard().preferences, kind),
                                      context.previewBar, context.renderer);
            row->setObjectName(QStringLiteral("order.row.") + QString::fromUtf8(toString(kind).data()));
            // The list filters its rows' events to start drags and open the menu, without
            // ModuleRow knowing about either.
            row->installEventFilter(this);
            rows_.push_back(row);
            column->addWidget(row);
        }
    }

    const std::vector<QWidget*>& rows() const { return rows_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* row = static_cast<QWidget*>(watched);
        const auto at = std::find(rows_.begin(), rows_.end(), row);
        if (at == rows_.end()) return false;
        // Rows were created in the order of group_.kinds, so this offset also indexes
        // group_.kinds.
        const std::size_t offset = static_cast<std::size_t>(at - rows_.begin());
        switch (event->type()) {
            case QEvent::MouseButtonPress:
                // Press and release return false, so the row's own children, such as its switch,
                // still receive the click.
                start_.press(static_cast<QMouseEvent*>(event));
                return false;
            case QEvent::MouseButtonRelease:
                start_.release();
                return false;
            case QEvent::MouseMove: {
                if (!start_.startsDrag(static_cast<QMouseEvent*>(event))) return false;
                auto* mime = new QMimeData;
                // The payload is "list index:row offset"; for example, "1:3" means the fourth row
                // of the second list.
                mime->setData(rowFormat, QByteArray::number(static_cast<qulonglong>(index_)) + ':' +
                                             QByteArray::number(static_cast<qulonglong>(offset)));
                runArrangeDrag(row, mime);
                // The move that started the drag is consumed so the row does not also handle it.
                return true;
            }
            case QEvent::ContextMenu: {
                // Only groups with a menu title offer the move menu; for the others the event
                // passes on.
                if (!group_.menuTitle) return false;
                QMenu menu;
                takeOpenersAppearance(&menu, &pane_);
                QAction* move = menu.addAction(qt(*group_.menuTitle));
                const ModuleKind kind = group_.kinds[offset];
                if (menu.exec(static_cast<QContextMenuEvent*>(event)->globalPos()) == move)
                    pane_.model_.switchGroup(kind);
                return true;
            }
            default:
                return false;
        }
    }
    void dragEnterEvent(QDragEnterEvent* event) override {
        // Only drags from this same list are accepted, so a row can never be dropped into another
        // list.
        if (source(event->mimeData()))
            event->acceptProposedAction();
        else
            event->ignore();
    }
    void dragMoveEvent(QDragMoveEvent* event) override {
        if (source(event->mimeData()))
            event->acceptProposedAction();
        else
            event->ignore();
    }
    void dropEvent(QDropEvent* event) override {
        const std::optional<std::size_t> from = source(event->mimeData());
        if (!from) return;
        event->acceptProposedAction();
        const double y = event->position().y();
        // The target is the first row whose vertical centre lies below the drop point, or the end
        // if there is none. For example, rows centred at 10, 40 and 70 with a drop at y 50 give 2.
        std::size_t to = rows_.size();
        for (std::size_t i = 0; i < rows_.size(); ++i)
            if (y < rows_[i]->geometry().center().y()) {
                to = i;
                break;
            }
        // The source offset and the target index are both measured on the list as it stands before
        // the move. How the model treats the target relative to the source is up to moveInList.
        pane_.model_.moveInList(group_.apart, {*from}, to);
    }

private:
    /// The offset of the dragged row when it comes from this list.
    std::optional<std::size_t> source(const QMimeData* mime) const {
        // Returns nothing for foreign data, a payload from another list, a malformed payload, or
        // an offset past the current rows.
        if (mime == nullptr || !mime->hasFormat(rowFormat)) return std::nullopt;
        const QList<QByteArray> parts = mime->data(rowFormat).split(':');
        if (parts.size() != 2 || parts[0].toULongLong() != index_) return std::nullopt;
        bool ok = false;
        const auto offset = static_cast<std::size_t>(parts[1].toULongLong(&ok));
        if (!ok || offset >= rows_.size()) return std::nullopt;
        return offset;
    }

    ModulesPane& pane_;
    std::size_t index_;
    OrderGroup group_;
    std::vector<QWidget*> rows_;
    ArrangeDragStart start_;
};

ModulesPane::ModulesPane(const SettingsPageContext& context, QWidget* parent)
    : QWidget(parent),
      main_(std::make_unique<QtMainExecutor>()),
      model_(context.window.model(), context.window.previewData(), context.renderer),
      shown_(model_.content()),
      context_(context) {
    // build creates the sections with their fixed titles from the initial content. refresh then
    // fills in everything that follows the model.
    build(context);
    refresh();
    // Both the content and the pending state are read, so a turn-on request alone also schedules
    // the refresh that opens the alert.
    observation_ = Observation::rearming(
        [this] {
            (void)model_.content();
            (void)model_.pending();
        },
        [this] { schedule(); });
}

ModulesPane::~ModulesPane() {
    observation_.cancel();
    if (alert_) alert_->deleteLater();
}

void ModulesPane::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system. Only shows caused by the application,
    // such as switching to this page, re-read the panel settings.
    if (event->spontaneous()) return;
    // The panel note's advice follows the panel's settings as they are now.
    if (context_.actions.readPanelSettings) context_.actions.readPanelSettings();
}

void ModulesPane::schedule() {
    if (pending_) return;
    pending_ = true;
    // The refresh is handed to afterArrangeDrag instead of running at once. pending_ folds
    // repeated changes into one call, and the check inside drops the call if refresh has already
    // run directly.
    afterArrangeDrag(this, [this] {
        if (pending_) refresh();
    });
}

void ModulesPane::build(const SettingsPageContext& context) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    form_ = new SettingsForm(shown_.navigationTitle);
    layout->addWidget(form_);

    mode_ = form_->add(new FormSection);
    modePicker_ = new SegmentedPicker;
    modePicker_->setAccessibleName(qt(shown_.mode.label));
    // The picker reports an index, which is mapped back through the entries shown now; an index
    // beyond them is ignored.
    modePicker_->onSelect = [this](std::size_t index) {
        if (index < shown_.mode.entries.size()) model_.setBarMode(shown_.mode.entries[index].value);
    };
    mode_->add(new FormRow(shown_.mode.label, modePicker_));
    mode_->setFooter({shown_.modeFooter});

    preview_ = form_->add(new FormSection(shown_.previewHeader));
    // The strip and the tray work on the same arrangement from the model and share the pane's main
    // executor.
    strip_ = new BarArrangeStrip(model_.arrangement(), context.previewBar, context.renderer, *main_);
    // The strip's focus is the combined box, whichever widget shows it now.
    auto* stripFit = new BarPreviewFit(Qt::AlignCenter, strip_, strip_->boxGroup());
    // After the strip rebuilds, its box group may be a different widget, so the fit's focus is set
    // again.
    strip_->onRebuilt = [this, stripFit] { stripFit->setFocusWidget(strip_->boxGroup()); };
    preview_->add(insetBy(stripFit, 8 + 6, 8, 8 + 6, 8));
    notchStrip_ = new MenuBarStrip(model_.dashboard(), context.previewBar, context.renderer, true);
    auto* notchLine = new QWidget;
    auto* notchLayout = new QHBoxLayout(notchLine);
    notchLayout->setContentsMargins(0, 0, 0, 0);
    notchLayout->setSpacing(12);
    notchLayout->addWidget(new FormText(shown_.notchRowLabel, VNTextStyle::body), 0, Qt::AlignVCenter);
    notchLayout->addWidget(new BarPreviewFit(Qt::AlignRight, notchStrip_), 1);
    // notchRow_ is the inset row rather than the line itself, so hiding it collapses the whole row
    // in the card.
    notchRow_ = insetBy(notchLine, 8, 12, 8, 8);
    preview_->add(notchRow_);

    tray_section_ = form_->add(new FormSection(shown_.trayHeader));
    tray_ = new OffBarTray(model_.arrangement(), *main_);
    tray_section_->add(insetBy(tray_, 8, 8, 8, 8));
    tray_section_->setFooter({shown_.trayFooter});

    notch_ = form_->add(new FormSection(shown_.notchHeader));
    // At build time the notch section gets only its footer; its checkbox rows are added by
    // rebuildNotchRows.
    notch_->setFooter({shown_.notchFooter});

    listsSection_ = form_->add(new FormSection);
    listsContent_ = new QWidget;
    auto* listsColumn = new QVBoxLayout(listsContent_);
    listsColumn->setContentsMargins(0, 4, 0, 4);
    listsColumn->setSpacing(8);
    // The order lists go into listsColumn inside this disclosure group; rebuildLists adds and
    // replaces them.
    lists_ = new DisclosureGroup(shown_.listsTitle, listsContent_);
    listsSection_->add(insetBy(lists_, 6, 0, 6, 0));
}

void ModulesPane::refresh() {
    pending_ = false;
    shown_ = model_.content();
    modePicker_->setEntries(shown_.mode.titles(), shown_.mode.selectedIndex());

    notchRow_->setVisible(shown_.showsNotchRow);
    // The preview footer always starts with the instruction, followed by the optional notes in a
    // fixed order. For example, with only a panel note and a warning, the notes are the
    // instruction, then the panel note, then the warning.
    std::vector<std::string> notes{shown_.instruction};
    if (shown_.panelNote) notes.push_back(*shown_.panelNote);
    if (shown_.combinedHint) notes.push_back(*shown_.combinedHint);
    if (shown_.footprint) notes.push_back(*shown_.footprint);
    if (shown_.footprintWarning) notes.push_back(*shown_.footprintWarning);
    preview_->setFooter(notes);
    // The warning, when present, is always pushed last, so the last footer note is the one that
    // gets coloured.
    if (shown_.footprintWarning) preview_->footerNotes().back()->setColor(VNColor::warningText);

    notch_->setVisible(shown_.showsNotchSection);
    // Rows are rebuilt only when they differ from the last build, so the checkboxes survive
    // refreshes in which only other content changed.
    if (shown_.notchRows != builtNotch_) rebuildNotchRows();

    if (shown_.groups != builtGroups_) rebuildLists(context_);
    listsSection_->setFooter({shown_.listsFooter});

    // The alert_ check keeps a single alert at a time; alert_ is cleared when the alert finishes.
    if (model_.pending() && !alert_) showAlert();
}

void ModulesPane::rebuildNotchRows() {
    for (QWidget* row : notchBoxes_) {
        // The checkbox's parent is its line, and insetBy reparented the line into the PaneRow the
        // card holds. Two steps up therefore reach the card's row.
        QWidget* cardRow = row->parentWidget()->parentWidget();
        notch_->card()->removeRow(cardRow);
        // The row is removed from the card first so the layout stops counting it, then deleted on
        // a later turn.
        cardRow->deleteLater();
    }
    notchBoxes_.clear();
    builtNotch_ = shown_.notchRows;
    for (const NotchRow& entry : builtNotch_) {
        auto* line = new QWidget;
        auto* layout = new QHBoxLayout(line);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        auto* box = new QCheckBox;
        box->setChecked(entry.isOn);
        box->setEnabled(entry.isEnabled);
        box->setAccessibleName(qt(entry.title));
        box->setObjectName(QStringLiteral("notch.") + QString::fromUtf8(toString(entry.kind).data()));
        // The kind is copied by value because entry belongs to builtNotch_, which is replaced on
        // the next rebuild.
        const ModuleKind kind = entry.kind;
        QObject::connect(box, &QCheckBox::clicked, this,
                         [this, kind](bool on) { model_.setNotchModule(kind, on); });
        layout->addWidget(box, 0, Qt::AlignVCenter);
        layout->addWidget(new ModuleBadge(entry.kind, 18), 0, Qt::AlignVCenter);
        layout->addWidget(new FormText(entry.title, VNTextStyle::body), 0, Qt::AlignVCenter);
        layout->addStretch(1);
        notch_->add(insetBy(line, 6, 0, 6, 0));
        notchBoxes_.push_back(box);
    }
}

void ModulesPane::rebuildLists(const SettingsPageContext&) {
    for (OrderList* list : orderLists_) {
        listsContent_->layout()->removeWidget(list);
        // The old list is also hidden, because deleteLater keeps it alive until the event loop
        // runs.
        list->hide();
        list->deleteLater();
    }
    orderLists_.clear();
    builtGroups_ = shown_.groups;
    for (std::size_t i = 0; i < builtGroups_.size(); ++i) {
        // Each list is given its group index, which its drag payloads carry and its source check
        // compares.
        auto* list = new OrderList(*this, i, builtGroups_[i]);
        orderLists_.push_back(list);
        listsContent_->layout()->addWidget(list);
    }
}

// Returns one vector per order list, in group order, each holding that list's rows top to bottom.
std::vector<std::vector<QWidget*>> ModulesPane::listRows() const {
    std::vector<std::vector<QWidget*>> rows;
    for (const OrderList* list : orderLists_)
        rows.push_back(list->rows());
    return rows;
}

std::vector<QWidget*> ModulesPane::notchBoxes() const { return notchBoxes_; }

void ModulesPane::showAlert() {
    auto* alert = new QMessageBox(this);
    alert_ = alert;
    alert->setObjectName(QStringLiteral("turnOnAlert"));
    takeOpenersAppearance(alert, this);
    alert->setIcon(QMessageBox::NoIcon);
    alert->setWindowTitle(qt(model_.alertTitle()));
    alert->setText(qt(model_.alertTitle()));
    alert->setInformativeText(qt(model_.alertMessage()));
    QPushButton* turnOn = alert->addButton(
        qt(varnel::tr("Turn On", "Turn On", "Settings, Menu Bar: the turn-on alert's button")),
        QMessageBox::AcceptRole);
    alert->addButton(qt(varnel::tr("Cancel", "Cancel", "Settings, Menu Bar: the turn-on alert's button")),
                     QMessageBox::RejectRole);
    alert->setDefaultButton(turnOn);
    // Opened window-modal with open(), which does not block; the answer arrives through finished.
    alert->setWindowModality(Qt::WindowModal);
    // finished fires on any close, including Escape, so anything other than Turn On counts as
    // dismissal. alert_ is cleared before the model call, so a later refresh can open a new alert
    // if one is still pending.
    QObject::connect(alert, &QMessageBox::finished, this, [this, alert, turnOn] {
        alert_ = nullptr;
        if (alert->clickedButton() == turnOn)
            model_.confirmTurnOn();
        else
            model_.dismissAlert();
        // deleteLater, because the alert is still inside its own signal when this runs.
        alert->deleteLater();
    });
    alert->open();
}

}  // namespace varnel
