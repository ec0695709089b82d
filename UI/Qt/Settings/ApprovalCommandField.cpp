/*
 * Shows one command line in a read-only line edit, with a Copy button beside it. setCommand
 * replaces the text only when it changes, and the button copies whatever the field holds when it
 * is clicked.
 */
#include "UI/Qt/Settings/ApprovalCommandField.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include "Foundation/TextCatalog.h"

namespace varnel {

ApprovalCommandField::ApprovalCommandField(QWidget* parent)
    : QWidget(parent),
      field_(new QLineEdit(this)),
      copy_(new QPushButton(
          QString::fromStdString(varnel::tr("Copy", "Copy", "Button beside root's command")), this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 0);
    row->setSpacing(8);
    // Read-only keeps selection, dragging and the context menu's Copy; the line scrolls where it is
    // longer than the field.
    field_->setReadOnly(true);
    field_->setDragEnabled(true);
    field_->setAccessibleName(
        QString::fromStdString(varnel::tr("Command", "Command", "Field of root's command")));
    row->addWidget(field_, 1, Qt::AlignVCenter);
    copy_->setAccessibleDescription(QString::fromStdString(
        varnel::tr("Copies the command", "Copies the command", "Button beside root's command")));
    row->addWidget(copy_, 0, Qt::AlignVCenter);
    // The field is read at click time, so the copy matches the shown command; nothing happens when
    // the application has no clipboard.
    connect(copy_, &QPushButton::clicked, this, [this] {
        if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(field_->text());
    });
}

void ApprovalCommandField::setCommand(const std::string& command) {
    const QString text = QString::fromStdString(command);
    // Skipping an unchanged command keeps the user's selection and scroll position from being
    // reset on every refresh.
    if (field_->text() == text) return;
    field_->setText(text);
    // The line's start, the program's path, shows first.
    field_->setCursorPosition(0);
    // The tooltip holds the full line, which a narrow field may show only in part.
    field_->setToolTip(text);
}

std::string ApprovalCommandField::command() const { return field_->text().toStdString(); }

}  // namespace varnel
