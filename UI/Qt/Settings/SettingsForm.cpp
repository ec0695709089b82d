#include "UI/Qt/Settings/SettingsForm.h"

#include <QVBoxLayout>
#include "UI/Qt/Settings/FormText.h"
#include "UI/Values/VNTextStyle.h"

namespace varnel {

namespace {

constexpr FontSpec settingsFormTitleFont{VNTextStyle::title2.size, FontWeight::semibold, true,
                                         FontDesign::standard};

}  // namespace

SettingsForm::SettingsForm(std::string navigationTitle, QWidget* parent)
    : QScrollArea(parent), column_(new QWidget), layout_(new QVBoxLayout(column_)) {
    setFrameShape(QFrame::NoFrame);
    // The page scrolls with the wheel; Tab goes from control to control, not to the page.
    setFocusPolicy(Qt::NoFocus);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setBackgroundRole(QPalette::NoRole);
    viewport()->setAutoFillBackground(false);
    column_->setAutoFillBackground(false);
    layout_->setContentsMargins(20, 16, 20, 20);
    layout_->setSpacing(20);
    title_ = new FormText(std::move(navigationTitle), settingsFormTitleFont, std::nullopt, true);
    title_->setObjectName(QStringLiteral("navigationTitle"));
    layout_->addWidget(title_);
    layout_->addStretch(1);
    setWidget(column_);
    // setWidget gives the widget an opaque background; the page's own background shows through.
    column_->setAutoFillBackground(false);
}

void SettingsForm::addWidget(QWidget* widget) {
    // Before the closing stretch, which keeps the sections at the top.
    layout_->insertWidget(layout_->count() - 1, widget);
}

}  // namespace varnel
