// The placement rules of the status bar, run against the placement model alone and through the Qt
// strip that shows it: what the presenters see through StatusBarHost must not depend on which one
// they were given.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "Foundation/MemoryDefaults.h"
#include "UI/Qt/QtStripHost.h"

namespace varnel {
namespace status_bar_host_conformance_tests {

/// The placement model the strip shows (named through the strip, so this suite follows it).
using PlacementModel = std::remove_cvref_t<decltype(std::declval<const QtStripHost&>().bar())>;

// Frames are in the host's own units: points in the model, the window system's pixels in the strip
// (`scale` of them per point).
struct ModelHosts {
    using Host = PlacementModel;
    static std::unique_ptr<Host> make() {
        return std::make_unique<Host>(StatusBarScreen{{0, 0, 1000, 700}, std::nullopt, std::nullopt});
    }
    static double scale(const Host&) { return 1; }
};

struct StripHosts {
    using Host = QtStripHost;
    static std::unique_ptr<Host> make() { return std::make_unique<Host>(); }
    static double scale(const Host& host) { return host.scale(); }
};

template <typename Hosts>
class StatusBarHostConformance : public ::testing::Test {
protected:
    StatusBarHostConformance() : host_(Hosts::make()) {}
    typename Hosts::Host& host() { return *host_; }
    /// Frame units per point.
    double k() const { return Hosts::scale(*host_); }
    const StatusBarScreen& screen() {
        screens_ = host_->screens();
        return screens_.front();
    }

private:
    std::unique_ptr<typename Hosts::Host> host_;
    std::vector<StatusBarScreen> screens_;
};

class HostNames {
public:
    template <typename T>
    static std::string GetName(int) {
        return std::is_same_v<T, ModelHosts> ? "PlacementModel" : "QtStripHost";
    }
};
using Hosts = ::testing::Types<ModelHosts, StripHosts>;
TYPED_TEST_SUITE(StatusBarHostConformance, Hosts, HostNames);

TYPED_TEST(StatusBarHostConformance, ItemsStandRightToLeftNewestLeftmostWithoutGaps) {
    StatusBarHost& host = this->host();
    const StatusItemID first = host.createItem(40);
    const StatusItemID second = host.createItem();  // variable: as wide as its layers reach
    host.setLayerCount(second, 2);
    host.setLayerGeometry(second, 1, {10, 0, 20, 22}, 2);
    const StatusItemID third = host.createItem(25);

    const std::optional<Rect> a = host.screenFrame(first);
    const std::optional<Rect> b = host.screenFrame(second);
    const std::optional<Rect> c = host.screenFrame(third);
    ASSERT_TRUE(a && b && c);
    const double k = this->k();
    EXPECT_EQ(a->width, 40 * k);
    EXPECT_EQ(b->width, 30 * k);
    EXPECT_EQ(c->width, 25 * k);
    EXPECT_EQ(b->maxX(), a->x);
    EXPECT_EQ(c->maxX(), b->x);
    const Rect bar = this->screen().frame;
    for (const Rect& frame : {*a, *b, *c}) {
        EXPECT_EQ(frame.y, bar.y);
        EXPECT_GE(frame.x, bar.x);
        EXPECT_LT(frame.maxX(), bar.maxX());  // an inset (and other items) right of ours
    }
    EXPECT_EQ(host.length(first), 40);
    EXPECT_EQ(host.buttonHeight(first), 22);
}

TYPED_TEST(StatusBarHostConformance, ChangesOfLengthAndRemovalsMoveTheItemsLeftOfThem) {
    StatusBarHost& host = this->host();
    const StatusItemID first = host.createItem(40);
    const StatusItemID second = host.createItem(30);
    const StatusItemID third = host.createItem(20);
    const double right = host.screenFrame(first)->maxX();
    const double k = this->k();

    host.setLength(first, 60);
    EXPECT_EQ(host.screenFrame(first)->maxX(), right);  // grows to the left
    EXPECT_EQ(host.screenFrame(second)->maxX(), right - 60 * k);
    EXPECT_EQ(host.screenFrame(third)->maxX(), right - 90 * k);

    host.removeItem(second);
    EXPECT_EQ(host.screenFrame(second), std::nullopt);
    EXPECT_EQ(host.screenFrame(third)->maxX(), right - 60 * k);  // the gap closes
    // A removed item takes no calls and answers the empty values.
    host.setLength(second, 10);
    EXPECT_EQ(host.layerCount(second), 0u);
    EXPECT_EQ(host.buttonHeight(second), std::nullopt);
    EXPECT_EQ(host.screenFrame(third)->maxX(), right - 60 * k);
    EXPECT_EQ(host.screenFrame(12345), std::nullopt);
}

TYPED_TEST(StatusBarHostConformance, ItemsBeyondTheLeftEdgeAreNotShown) {
    StatusBarHost& host = this->host();
    const Rect bar = this->screen().frame;
    std::vector<StatusItemID> items;
    const int count = static_cast<int>(bar.width / 100) + 2;  // more than fit
    for (int index = 0; index < count; ++index)
        items.push_back(host.createItem(100));
    // Shown ones first (right), then only hidden ones: once one does not fit, none newer is shown.
    bool hidden = false;
    int shown = 0;
    for (const StatusItemID item : items) {
        const std::optional<Rect> frame = host.screenFrame(item);
        if (!frame) {
            hidden = true;
            continue;
        }
        EXPECT_FALSE(hidden) << "item " << item << " shown left of a hidden one";
        EXPECT_GE(frame->x, bar.x);
        ++shown;
    }
    EXPECT_TRUE(hidden);
    EXPECT_GT(shown, 0);
    // Room made on the right lets a hidden item in again.
    const int before = shown;
    host.removeItem(items.front());
    host.removeItem(items[1]);
    int after = 0;
    for (const StatusItemID item : items)
        after += host.screenFrame(item).has_value() ? 1 : 0;
    EXPECT_EQ(after, before);  // two gone, two more fit
}

TYPED_TEST(StatusBarHostConformance, NamedItemsStandBySavedPositionsLargestLeftmost) {
    auto& host = this->host();
    MemoryDefaults positions;
    EXPECT_TRUE(positions.setDouble(PlacementModel::positionKey("a"), 300));
    EXPECT_TRUE(positions.setDouble(PlacementModel::positionKey("b"), 100));
    EXPECT_TRUE(positions.setDouble(PlacementModel::positionKey("c"), 200));
    host.setPositions(&positions);
    const StatusItemID a = host.createItem(20);
    const StatusItemID b = host.createItem(20);
    const StatusItemID c = host.createItem(20);
    host.setAutosaveName(a, "a");
    host.setAutosaveName(b, "b");
    host.setAutosaveName(c, "c");
    EXPECT_EQ(host.autosaveName(c), "c");
    // Right to left: b (100), c (200), a (300).
    EXPECT_EQ(host.screenFrame(c)->maxX(), host.screenFrame(b)->x);
    EXPECT_EQ(host.screenFrame(a)->maxX(), host.screenFrame(c)->x);
    host.setPositions(nullptr);
}

}  // namespace status_bar_host_conformance_tests
}  // namespace varnel
