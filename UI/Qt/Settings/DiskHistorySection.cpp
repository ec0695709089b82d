/*
 * `DiskHistorySection` builds a form of rows: the save switch, an unavailable block, the retention
 * picker, a `DiskHistorySizeRow` and a write-failure note. `refresh()` copies the section model's
 * `content()` into `shown_` and pushes it into those widgets. User actions only call the model
 * (`setEnabled`, `chooseRetention`, `requestDeletion`, `answer`) and then schedule a refresh, so
 * the widgets end up showing what the model reports. Model changes also arrive through the
 * observation and the same `schedule()`, which merges them into one refresh a turn later. Deletion
 * is confirmed in a window-modal message box, tracked by a `QPointer`.
 */
#include "UI/Qt/Settings/DiskHistorySection.h"

#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include "UI/Qt/Dropdown/DropdownAppearance.h"
#include "UI/Qt/Settings/FormRow.h"
#include "UI/Qt/Settings/FormSection.h"
#include "UI/Qt/Settings/FormSwitch.h"
#include "UI/Qt/Settings/FormText.h"
#include "UI/Qt/Settings/MenuPicker.h"
#include "UI/Values/VNColor.h"
#include "UI/Values/VNTextStyle.h"

namespace varnel {

DiskHistorySizeRow::DiskHistorySizeRow(QWidget* parent)
    : QWidget(parent),
      label_(new FormText(std::string(), VNTextStyle::body, std::nullopt, true)),
      failed_(makeFormNote(std::string())),
      size_(new FormText(std::string(), VNTextStyle::body, VNColor::textSecondary)),
      delete_(new QPushButton) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 6, 0, 6);
    row->setSpacing(12);
    auto* texts = new QWidget;
    auto* column = new QVBoxLayout(texts);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(label_);
    column->addWidget(failed_);
    // The texts column takes the stretch, so the size text and the button stay at the trailing
    // edge.
    row->addWidget(texts, 1, Qt::AlignVCenter);
    row->addWidget(size_, 0, Qt::AlignVCenter);
    row->addWidget(delete_, 0, Qt::AlignVCenter);
    connect(delete_, &QPushButton::clicked, this, [this] {
        if (onDelete) onDelete();
    });
    setMinimumHeight(34);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void DiskHistorySizeRow::display(const DiskHistorySizeRowContent& content) {
    label_->setText(content.label);
    // The note is cleared as well as hidden, so stale text never lingers for when it shows again.
    failed_->setVisible(content.failedNote.has_value());
    failed_->setText(content.failedNote.value_or(std::string()));
    size_->setVisible(content.sizeText.has_value());
    size_->setText(content.sizeText.value_or(std::string()));
    size_->setAccessibleName(QString::fromStdString(content.sizeText.value_or(std::string())));
    delete_->setText(QString::fromStdString(content.deleteTitle));
    delete_->setEnabled(content.canDelete);
}

// `model_` is a section model built from the view model, and `viewModel_` keeps the reference
// itself.
DiskHistorySection::DiskHistorySection(DiskHistoryViewModel& model, QWidget* parent)
    : QWidget(parent),
      model_(model),
      viewModel_(model),
      section_(new FormSection(std::string())),
      unavailable_(new QWidget),
      unavailableTitle_(new FormText(std::string(), VNTextStyle::body, std::nullopt, true)),
      unavailableNote_(makeFormNote(std::string())),
      size_(new DiskHistorySizeRow) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(section_);

    auto* saveSwitch = new FormSwitch;
    connect(saveSwitch, &FormSwitch::clicked, this, [this](bool on) {
        model_.setEnabled(on);
        // The switch's own state is not trusted: the refresh sets it back to whatever the model
        // then reports.
        schedule();
    });
    save_ = section_->add(new FormRow(std::string(), saveSwitch));

    auto* block = new QVBoxLayout(unavailable_);
    block->setContentsMargins(0, 6, 0, 6);
    block->setSpacing(2);
    block->addWidget(unavailableTitle_);
    block->addWidget(unavailableNote_);
    section_->add(unavailable_);

    auto* keep = new MenuPicker;
    keep->onSelect = [this](std::size_t index) {
        // The index is checked against `shown_` because the picker's entries come from it. An
        // out-of-range index changes nothing, but the refresh still resets the picker to the
        // model's choice.
        if (shown_ && index < shown_->keep.entries.size())
            model_.chooseRetention(shown_->keep.entries[index].value);
        schedule();
    };
    keep_ = section_->add(new FormRow(std::string(), keep));

    size_->onDelete = [this] { confirmDeletion(); };
    section_->add(size_);
    writeFailure_ = section_->addNote(std::string());

    // The first refresh happens now, so the widgets are filled before the first turn of the event
    // loop.
    refresh();
    // The first closure only reads `content()` so the observation records what it depends on; any
    // change then schedules a refresh.
    observation_ = Observation::rearming([this] { (void)model_.content(); }, [this] { schedule(); });
}

DiskHistorySection::~DiskHistorySection() {
    observation_.cancel();
    // The dialog's parent is the window, not the section, so it is deleted here. The `QPointer` is
    // null once the dialog has closed and deleted itself, and deleting null does nothing.
    delete confirmation_.data();
}

void DiskHistorySection::schedule() {
    // Several changes within one turn lead to a single refresh.
    if (pending_) return;
    pending_ = true;
    QTimer::singleShot(0, this, [this] {
        // A direct `refresh()` in between clears `pending_`, which makes this queued call
        // redundant.
        if (pending_) refresh();
    });
}

void DiskHistorySection::refresh() {
    pending_ = false;
    shown_ = model_.content();
    // With no content the whole section is hidden and nothing else is updated.
    setVisible(shown_.has_value());
    if (!shown_) return;
    const DiskHistorySectionContent& c = *shown_;
    section_->header()->setText(c.header);

    save_->setLabel(c.save.label);
    // This cast relies on the row holding the `FormSwitch` created in the constructor; the picker
    // cast below relies on the same.
    auto* saveSwitch = static_cast<FormSwitch*>(save_->control());
    saveSwitch->setAccessibleName(QString::fromStdString(c.save.label));
    // The switch is set only when it differs from the model, so an unchanged state is left alone.
    if (saveSwitch->isChecked() != c.save.isOn) saveSwitch->setChecked(c.save.isOn);
    save_->setRowEnabled(c.save.isEnabled);

    unavailable_->setVisible(c.unavailable.has_value());
    if (c.unavailable) {
        unavailableTitle_->setText(c.unavailable->title);
        unavailableNote_->setText(c.unavailable->note);
        unavailable_->setAccessibleName(
            QString::fromStdString(c.unavailable->title + ", " + c.unavailable->note));
    }

    keep_->setLabel(c.keep.label);
    auto* keep = static_cast<MenuPicker*>(keep_->control());
    keep->setAccessibleName(QString::fromStdString(c.keep.label));
    keep->setEntries(c.keep.titles(), c.keep.selectedIndex());
    keep_->setRowEnabled(c.keep.isEnabled);

    size_->display(c.size);
    // The note's containing widget is hidden along with it, so no empty space remains while writes
    // succeed.
    writeFailure_->parentWidget()->setVisible(c.writeFailure.has_value());
    writeFailure_->setText(c.writeFailure.value_or(std::string()));
    section_->setFooter(c.notes);
}

void DiskHistorySection::confirmDeletion() {
    // While a confirmation is showing, further clicks are ignored.
    if (confirmation_) return;
    // The model hears of the request before the dialog opens; the answer follows when it closes.
    model_.requestDeletion();
    const DiskHistoryConfirmation texts = diskHistoryConfirmation();
    auto* dialog = new QMessageBox(QMessageBox::Warning, QString::fromStdString(texts.title),
                                   QString::fromStdString(texts.title), QMessageBox::NoButton, window());
    dialog->setInformativeText(QString::fromStdString(texts.message));
    takeOpenersAppearance(dialog, this);
    QPushButton* deletes =
        dialog->addButton(QString::fromStdString(texts.deleteTitle), QMessageBox::DestructiveRole);
    QPushButton* cancel =
        dialog->addButton(QString::fromStdString(texts.cancelTitle), QMessageBox::RejectRole);
    // Cancel is both default and escape button, so neither Return nor Escape deletes anything.
    dialog->setDefaultButton(cancel);
    dialog->setEscapeButton(cancel);
    dialog->setWindowModality(Qt::WindowModal);
    // The dialog deletes itself on close, which leaves `confirmation_` null for the next request.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QMessageBox::finished, this, [this, dialog, deletes] {
        // The focus comes back to the size row rather than to "Delete History…", which the deletion
        // disables: a disabled focus widget hands the focus on down the chain, and the page would
        // scroll to wherever that lands.
        size_->setFocus(Qt::OtherFocusReason);
        // Only a click on Delete counts as yes; any other way of closing answers no.
        model_.answer(dialog->clickedButton() == deletes);
    });
    confirmation_ = dialog;
    dialog->open();
}

}  // namespace varnel
