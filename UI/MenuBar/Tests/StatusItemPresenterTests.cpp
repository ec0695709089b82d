/*
 * Tests how StatusItemPresenter turns a MenuBarSnapshot into state on the StatusBarModel host: the
 * item's length, the layer's frame and contents, the label, and redraws after light or dark
 * switches. The fixture's renderer gives parts fixed widths, so each expected length follows from
 * the parts drawn. Its ManualExecutor runs queued jobs only at runUntilIdle. The host counts every
 * length, geometry, content and label set. The presenter keeps its own counts, so the tests can
 * check which sets each draw performs.
 */
#include "UI/MenuBar/StatusItemPresenter.h"

#include <gtest/gtest.h>

#include "UI/MenuBar/Tests/Support/StatusItemFixture.h"

namespace varnel {
namespace status_item_presenter_tests {

using namespace varnel::testing;

class StatusItemPresenterTest : public ::testing::Test, public StatusItemFixture {
protected:
    // Every snapshot is for the CPU module at scale 2; only the parts and the optional label vary.
    MenuBarSnapshot snapshot(std::vector<BarPart> parts, std::optional<std::string> label = std::nullopt) {
        return MenuBarSnapshot(ModuleKind::cpu, std::move(parts), 2, std::move(label));
    }
};

// Two parts measure 4 pt more than their widths' sum, e.g. 16 + 16 + 4 = 36. From a fixed 40, a 38
// pt picture keeps 40 since 2 pt is under the shrink step; 36 shrinks it by exactly 4; 45 grows it
// at once. Only the last two set the length, so lengthCount ends at 2 while all three steps draw.
TEST_F(StatusItemPresenterTest, LengthGrowsAtOnceAndShrinksOnlyByFourPoints) {
    const auto item = host.createItem(40);
    StatusItemPresenter presenter(host, item, renderer, main);
    struct Step {
        const char* name;
        std::vector<BarPart> parts;
        double width;
        double length;
    };
    const std::vector<Step> steps{
        {"38 in 40 stays", {composition(), statusDot()}, 38, 40},
        {"36 in 40 shrinks", {ring(1), ring(2)}, 36, 36},
        {"45 in 36 grows", {battery(), ring(3)}, 45, 45},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        const auto shot = snapshot(step.parts);
        // Checking the renderer's width first makes a change in part widths fail here rather than
        // as a wrong length.
        ASSERT_EQ(renderer.size(shot.parts, false).width, step.width);
        presenter.draw(shot, false);
        EXPECT_EQ(host.length(item), step.length);
        // The presenter's count must equal the host's after every step, so it counts exactly the
        // sets the host received.
        EXPECT_EQ(presenter.lengthCount(), host.item(item)->lengthSets);
    }
    EXPECT_EQ(presenter.lengthCount(), 2);
    EXPECT_EQ(presenter.drawCount(), 3);
}

// With variable length the item takes the picture's width, 16 for one ring, plus 5 for the update
// dot: 21.
TEST_F(StatusItemPresenterTest, VariableLengthTakesThePictureWidthAndADotAddsFivePoints) {
    const auto item = host.createItem(StatusBarHost::variableLength);
    StatusItemPresenter presenter(host, item, renderer, main);
    auto shot = snapshot({ring(5)});
    shot.showsUpdateDot = true;
    presenter.draw(shot, false);
    EXPECT_EQ(host.length(item), 21);
    EXPECT_EQ(presenter.lengthCount(), 1);
}

TEST_F(StatusItemPresenterTest, LayerFillsATallerButtonAndItsGeometryIsSetOnlyWhenItChanges) {
    const auto item = host.createItem();
    // A 24 pt button makes the layer 24 tall though the picture is 22; the layer is as wide as the
    // picture, 16, at the snapshot's scale 2.
    host.setButtonHeight(item, 24);
    StatusItemPresenter presenter(host, item, renderer, main);
    presenter.draw(snapshot({ring(5)}), false);
    const auto* state = host.item(item);
    ASSERT_EQ(state->layers.size(), 1u);
    EXPECT_EQ(state->layers[0].frame, (Rect{0, 0, 16, 24}));
    EXPECT_EQ(state->layers[0].scale, 2);
    ASSERT_TRUE(state->layers[0].contents.has_value());
    // A 22 pt picture centred in a 24 pt layer: 1 pt below its top.
    const Size picture = state->layers[0].contents->pointSize();
    EXPECT_EQ(picture, (Size{16, 22}));
    EXPECT_EQ((state->layers[0].frame.height - picture.height) / 2, 1);

    presenter.draw(snapshot({ring(70)}), false);  // same width: no geometry change
    EXPECT_EQ(presenter.geometryCount(), 1);
    EXPECT_EQ(state->geometrySets, 1);
    // A level is 24 wide, so the frame becomes 24 × 24 and geometry is set a second time, while
    // contents are set on each of the three draws.
    presenter.draw(snapshot({level(3)}), false);
    EXPECT_EQ(presenter.geometryCount(), 2);
    EXPECT_EQ(state->layers[0].frame, (Rect{0, 0, 24, 24}));
    EXPECT_EQ(state->contentSets, 3);
}

// A new ring with the same text sets no label; only a change of text sets the label and
// accessibility label again.
TEST_F(StatusItemPresenterTest, LabelIsSetOnlyWhenItsTextChanges) {
    const auto item = host.createItem();
    StatusItemPresenter presenter(host, item, renderer, main);
    presenter.draw(snapshot({ring(5)}, "CPU 5%"), false);
    presenter.draw(snapshot({ring(6)}, "CPU 5%"), false);
    EXPECT_EQ(host.item(item)->labelSets, 1);
    presenter.draw(snapshot({ring(6)}, "CPU 6%"), false);
    EXPECT_EQ(host.item(item)->labelSets, 2);
    EXPECT_EQ(host.item(item)->accessibilityLabel, "CPU 6%");
    EXPECT_EQ(presenter.currentLabel(), "CPU 6%");
    // lastDraw holds the executor's virtual time of the latest draw.
    EXPECT_EQ(presenter.lastDraw(), main.now());
}

TEST_F(StatusItemPresenterTest, AppearanceSwitchRedrawsOnceAndOnlyWhenLightOrDarkChanged) {
    const auto item = host.createItem();
    StatusItemPresenter presenter(host, item, renderer, main);
    presenter.draw(snapshot({ring(5)}), false);
    const long rendered = renderer.renderCount();

    // The three reports queue work on main rather than drawing at once; after runUntilIdle one
    // check has run and drawn once, because light became dark.
    host.setDark(true, 3);  // one switch reported three times
    EXPECT_EQ(presenter.drawCount(), 1) << "the check runs on a later turn";
    main.runUntilIdle();
    ASSERT_NE(presenter.appearance(), nullptr);
    EXPECT_EQ(presenter.appearance()->checkCount(), 1);
    EXPECT_EQ(presenter.drawCount(), 2);
    EXPECT_EQ(renderer.renderCount(), rendered + 1);
    EXPECT_EQ(presenter.renderedDark(), true);

    // A report that leaves dark as dark still runs a check but draws nothing.
    host.setDark(true);  // dark to dark
    main.runUntilIdle();
    EXPECT_EQ(presenter.appearance()->checkCount(), 2);
    EXPECT_EQ(presenter.drawCount(), 2);
}

TEST_F(StatusItemPresenterTest, QueuedCheckOfAGonePresenterDoesNothing) {
    const auto item = host.createItem();
    {
        StatusItemPresenter presenter(host, item, renderer, main);
        presenter.draw(snapshot({ring(5)}), false);
        host.setDark(true);
    }
    // The check queued while the presenter lived is still on the executor after it is destroyed;
    // running it must do nothing.
    EXPECT_EQ(main.jobCount(), 1u);
    main.runUntilIdle();
    host.setDark(false);  // the handler went with the presenter
    EXPECT_EQ(main.jobCount(), 0u);
}

TEST_F(StatusItemPresenterTest, WithoutAButtonDrawingCountsAndSizesButShowsNothing) {
    // Without a button the draw still counts, sets the length, 16 for one ring, and keeps the
    // label as shownLabel, but no layer or accessibility label is set.
    const auto item = host.createItemWithoutButton(StatusBarHost::variableLength);
    StatusItemPresenter presenter(host, item, renderer, main);
    presenter.draw(snapshot({ring(5)}, "CPU"), false);
    EXPECT_EQ(presenter.drawCount(), 1);
    EXPECT_EQ(host.length(item), 16);
    EXPECT_FALSE(presenter.isDark());
    EXPECT_TRUE(host.item(item)->layers.empty());
    EXPECT_FALSE(host.item(item)->accessibilityLabel.has_value());
    EXPECT_EQ(presenter.shownLabel(), "CPU");
}

TEST_F(StatusItemPresenterTest, AnEmptyPictureLeavesTheLayerWithoutContents) {
    const auto item = host.createItem(30);
    StatusItemPresenter presenter(host, item, renderer, main);
    // The 30 pt item shrinks to 16 for the ring, then to 0 for an empty snapshot, whose draw
    // leaves the layer with no contents.
    presenter.draw(snapshot({ring(5)}), false);
    presenter.draw(snapshot({}), false);
    EXPECT_FALSE(host.item(item)->layers[0].contents.has_value());
    EXPECT_EQ(host.length(item), 0);
}

}  // namespace status_item_presenter_tests
}  // namespace varnel
