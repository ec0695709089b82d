// The dropdown too tall for its screen, with its scroll bar shown: every card of the sensors dropdown
// (the fans card with root's approval command among them) and of the CPU dropdown keeps its contents
// inside its own edges and its edges inside the scroll view. Pictures of both go under
// $VARNEL_PICTURES (else "dropdown-pictures" in the working folder) for review.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QScrollArea>
#include <QScrollBar>
#include <cstdio>
#include <memory>
#include "Foundation/ManualExecutor.h"
#include "Support/SensorsSamples.h"
#include "UI/Qt/Dropdown/DropdownAppearance.h"
#include "UI/Qt/Dropdown/FitOrScroll.h"
#include "UI/Qt/Dropdown/ModuleDropdowns.h"
#include "UI/Qt/Dropdown/PopoverRoot.h"
#include "UI/Qt/Dropdown/ReorderableCards.h"
#include "UI/Qt/Settings/ApprovalCommandField.h"
#include "UI/Values/Clipboard.h"
#include "UI/ViewModels/DashboardModel.h"

namespace varnel {
namespace scrolled_dropdown_tests {

using State = FanControlViewModel::State;

void settle() {
    for (int turn = 0; turn < 4; ++turn)
        QApplication::processEvents();
}

QString picturesFolder() {
    const QByteArray chosen = qgetenv("VARNEL_PICTURES");
    const QString folder = chosen.isEmpty() ? QDir::currentPath() + QStringLiteral("/dropdown-pictures")
                                            : QString::fromLocal8Bit(chosen);
    QDir().mkpath(folder);
    return folder;
}

// Both cards' padding: 12 points on every side.
constexpr int cardPadding = 12;

// What runs past a card's padding or under the scroll view's edge, one line each, named by card and by
// the widget's type and accessible name.
std::vector<std::string> overruns(const PopoverRoot& root) {
    std::vector<std::string> found;
    // What shows the cards: the scroll view's viewport, beside its scroll bar, or the whole.
    QWidget* viewport = root.fitOrScroll()->scrolls() ? root.fitOrScroll()->scrollArea()->viewport()
                                                      : static_cast<QWidget*>(root.fitOrScroll());
    for (QWidget* holder : root.findChildren<QWidget*>()) {
        const std::optional<std::string> id = popoverCardID(holder);
        if (!id || !holder->isVisible()) continue;
        const QRect frame(holder->mapTo(viewport, QPoint(0, 0)), holder->size());
        if (frame.left() < 0 || frame.right() > viewport->width() - 1)
            found.push_back(*id + ": the card (" + std::to_string(frame.left()) + "…" +
                            std::to_string(frame.right()) + ") past the scroll view's " +
                            std::to_string(viewport->width()) + " points");
        const int left = cardPadding;
        const int right = holder->width() - cardPadding;
        for (QWidget* child : holder->findChildren<QWidget*>()) {
            if (!child->isVisibleTo(holder) || child->size() == holder->size()) continue;
            // Inside a scroll view of the card's own (the unidentified sensors' list) the list's
            // frame counts, not the rows it moves.
            bool scrolled = false;
            for (QWidget* up = child->parentWidget(); up != holder && up != nullptr; up = up->parentWidget())
                scrolled = scrolled || dynamic_cast<QScrollArea*>(up) != nullptr;
            if (scrolled) continue;
            const QRect at(child->mapTo(holder, QPoint(0, 0)), child->size());
            const bool squeezed = child->sizePolicy().horizontalPolicy() != QSizePolicy::Ignored &&
                                  child->minimumSizeHint().isValid() &&
                                  child->minimumSizeHint().width() > child->width();
            if (at.left() >= left && at.right() < right && !squeezed) continue;
            found.push_back(
                *id + ": " + typeid(*child).name() + " \"" + child->accessibleName().toStdString() +
                "\" at " + std::to_string(at.left()) + "…" + std::to_string(at.right()) +
                (squeezed ? " squeezed below " + std::to_string(child->minimumSizeHint().width()) : "") +
                ", the card's content " + std::to_string(left) + "…" + std::to_string(right - 1));
        }
    }
    return found;
}

struct Dropdown {
    DashboardModel model;
    ModuleViewBuilders builders;
    class NoClipboard final : public Clipboard {
    public:
        void setText(std::string_view) override {}
        std::optional<std::string> text() const override { return std::nullopt; }
    } clipboard;
    ManualExecutor executor;
    std::unique_ptr<PopoverRoot> root;

    Dropdown() { installModuleDropdowns(builders, clipboard, executor); }

    // The dropdown of `kind` limited to `maxHeight`, laid out at its width as the window does.
    void open(ModuleKind kind, double maxHeight) {
        root = std::make_unique<PopoverRoot>(kind, model, VNActions{}, maxHeight, std::nullopt, false,
                                             std::function<void(ModuleKind)>{}, builders);
        setAppearance(root.get(), AppearanceVariant::light);
        root->resize(340, root->heightForWidth(340));
        root->show();
        settle();
        root->resize(340, root->heightForWidth(340));
        settle();
    }

    void save(const std::string& name) {
        const QString path = picturesFolder() + "/" + QString::fromStdString(name) + ".png";
        EXPECT_TRUE(root->grab().save(path));
        std::printf("picture: %s\n", path.toLocal8Bit().constData());
    }
};

TEST(ScrolledDropdown, TheFansCardAndEveryOtherCardKeepTheirContentsInsideBesideTheScrollBar) {
    Dropdown dropdown;
    DashboardModel& model = dropdown.model;
    samples::fillMaxMachine(model.sensors);
    model.sensors.setFanControl(&model.fanControl);
    model.fanControl.approval = {
        HelperApprovalRoad::supervisor,
        "com.ostrand.VarnelZuvuz.helper",
        {"/usr/libexec/varnel/varnel-services", "approve", "com.ostrand.VarnelZuvuz.helper"}};
    model.fanControl.setState(State::requiresApproval());

    for (const double maxHeight : {2000.0, 500.0}) {
        SCOPED_TRACE(maxHeight);
        dropdown.open(ModuleKind::sensors, maxHeight);
        const bool scrolls = maxHeight < 1000;
        ASSERT_EQ(dropdown.root->fitOrScroll()->scrolls(), scrolls);
        if (scrolls) {
            ASSERT_TRUE(dropdown.root->fitOrScroll()->scrollArea()->verticalScrollBar()->isVisible());
        }
        auto* command = dropdown.root->findChild<ApprovalCommandField*>("sensors.fans.approvalCommand");
        ASSERT_NE(command, nullptr);
        ASSERT_TRUE(command->isVisible());
        EXPECT_EQ(overruns(*dropdown.root), std::vector<std::string>{});
        dropdown.save(scrolls ? "sensors-scrolled" : "sensors-whole");
    }
}

TEST(ScrolledDropdown, TheCPUCardsKeepTheirContentsInsideBesideTheScrollBar) {
    Dropdown dropdown;
    DashboardModel& model = dropdown.model;
    model.cpu.setHasData(true);
    model.cpu.setUser(0.23);
    model.cpu.setSystem(0.08);
    model.cpu.setLoadAverage(LoadAverage{1.42, 1.18, 0.97});
    std::vector<CoreLoad> cores;
    for (int i = 0; i < 8; ++i)
        cores.push_back({i, 0, 0.1 * i});
    model.cpu.setCores(cores);
    model.gpu.setHasData(true);
    model.gpu.setName("Integrated Graphics");
    model.gpu.setDeviceUtilization(0.18);
    dropdown.open(ModuleKind::cpu, 400);
    ASSERT_TRUE(dropdown.root->fitOrScroll()->scrolls());
    EXPECT_EQ(overruns(*dropdown.root), std::vector<std::string>{});
    dropdown.save("cpu-scrolled");
}

}  // namespace scrolled_dropdown_tests
}  // namespace varnel
