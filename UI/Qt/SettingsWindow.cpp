#include "UI/Qt/SettingsWindow.h"

#include <QCloseEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace varnel {

SettingsWindow::SettingsWindow(PreferencesPane pane)
    : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                           Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint),
      pane_(pane) {
    setAttribute(Qt::WA_DeleteOnClose, false);
    setObjectName(QStringLiteral("VarnelSettings"));
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(QString::fromStdString(pane_.title()), this);
    heading->setTextFormat(Qt::PlainText);
    heading->setAlignment(Qt::AlignCenter);
    layout->addWidget(heading);
}

void SettingsWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    QWidget::closeEvent(event);
    if (onWillClose) {
        auto call = onWillClose;
        call();
    }
}

}  // namespace varnel
