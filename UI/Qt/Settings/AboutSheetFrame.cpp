/*
 * Builds the dialog frame for the About sheets. It is a window-modal QDialog whose column stacks
 * the heading, a divider, the content layout and a second divider, with a footer that holds the OK
 * button. When scrolling is asked for, the content sits inside a vertical scroll area. Callers
 * fill the sheet with addContent and empty it with clearContent, both of which work on the one
 * content layout. The frame paints its own popover background, and the scroll view is set up to
 * let that background show through.
 */
#include "UI/Qt/Settings/AboutSheetFrame.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include "Foundation/TextCatalog.h"
#include "UI/Qt/Settings/FormText.h"
#include "UI/Qt/Settings/SettingsColors.h"
#include "UI/Values/VNColor.h"
#include "UI/Values/VNTextStyle.h"

namespace varnel {

namespace {

// A one-point line in the cards' stroke colour.
class Divider final : public QWidget {
public:
    Divider() { setFixedHeight(1); }

protected:
    // Fills the whole one-point-high rect, so the divider is just a band of the stroke colour
    // resolved for this widget.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), qtColorIn(this, VNColor::cardStroke));
    }
};

QWidget* divider() { return new Divider; }

}  // namespace

AboutSheetFrame::AboutSheetFrame(std::string title, bool scrolls, QWidget* parent)
    : QDialog(parent),
      title_(new FormText(std::move(title), VNTextStyle::headline, std::nullopt, true)),
      content_(new QVBoxLayout),
      ok_(new QPushButton(
          QString::fromStdString(varnel::tr("OK", "OK", "Settings, About: closes a sheet")))) {
    setWindowModality(Qt::WindowModal);
    // The window title and the heading's accessible name both read the FormText's text, so all
    // three show the same words.
    setWindowTitle(QString::fromStdString(title_->text()));
    title_->setAccessibleName(QString::fromStdString(title_->text()));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* heading = new QVBoxLayout;
    heading->setContentsMargins(20, 20, 20, 10);
    heading->addWidget(title_);
    column->addLayout(heading);
    column->addWidget(divider());

    auto* body = new QWidget;
    body->setLayout(content_);
    content_->setContentsMargins(20, 20, 20, 20);
    content_->setSpacing(12);
    content_->setAlignment(Qt::AlignTop);
    if (scrolls) {
        auto* scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The vertical bar is always shown, so its width is taken whether or not the content
        // overflows.
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        scroll->setWidget(body);
        // The sheet's own background shows through the scroll view (setWidget fills the content's).
        scroll->viewport()->setAutoFillBackground(false);
        body->setAutoFillBackground(false);
        // Stretch factor 1 gives the body, scrolled or not, all spare height, which keeps the
        // footer at the bottom.
        column->addWidget(scroll, 1);
    } else {
        column->addWidget(body, 1);
    }
    column->addWidget(divider());
    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(12, 12, 12, 12);
    footer->addStretch(1);
    footer->addWidget(ok_);
    column->addLayout(footer);
    // Default and auto-default make Return press OK, and OK accepts the dialog.
    ok_->setDefault(true);
    ok_->setAutoDefault(true);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
}

void AboutSheetFrame::addContent(QWidget* child) { content_->addWidget(child); }

void AboutSheetFrame::clearContent() {
    // takeAt(0) returns null once the layout is empty, which ends the loop; each item's widget is
    // deleted with the item, so no child is left behind under the body.
    while (QLayoutItem* item = content_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

void AboutSheetFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The scroll viewport and the body don't fill their own backgrounds, so this fill is what
    // shows beneath the content.
    painter.fillRect(rect(), qtColorIn(this, VNColor::popoverBackground));
}

}  // namespace varnel
