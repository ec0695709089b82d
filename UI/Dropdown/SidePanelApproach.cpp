/*
 * Models the pointer's way from a row to its side panel as the convex hull of the eight corners of
 * both rectangles, built once. Each call to follow compares the new sample with the last one. The
 * pointer must have moved at least the stillness distance, be no more than that distance farther
 * from the panel, and lie in the hull. A sample inside the panel always passes. The last point and
 * distance are updated on every call, so the answer depends on the order of the samples.
 */
#include "UI/Dropdown/SidePanelApproach.h"

#include <algorithm>
#include <cmath>

namespace varnel {

namespace {

// The z of (a − o) × (b − o): positive for a left turn in the axes as given, zero when o, a and b
// are collinear.
double cross(Point o, Point a, Point b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

std::vector<Point> corners(Rect r) {
    return {{r.x, r.y}, {r.maxX(), r.y}, {r.maxX(), r.maxY()}, {r.x, r.maxY()}};
}

/// The convex hull of `points` (monotone chain), without collinear points.
std::vector<Point> convexHull(std::vector<Point> points) {
    std::ranges::sort(points, [](Point a, Point b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    std::vector<Point> hull(2 * points.size());
    std::size_t k = 0;
    for (const Point& p : points) {
        // Popping on ≤ 0 drops collinear points as well as wrong turns.
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], p) <= 0)
            --k;
        hull[k++] = p;
    }
    // The upper chain may not pop back into the finished lower chain.
    const std::size_t lower = k + 1;
    for (auto it = points.rbegin() + 1; it != points.rend(); ++it) {
        while (k >= lower && cross(hull[k - 2], hull[k - 1], *it) <= 0)
            --k;
        hull[k++] = *it;
    }
    // The last point repeats the first, so it is cut.
    hull.resize(k > 1 ? k - 1 : k);
    return hull;
}

}  // namespace

SidePanelApproach::SidePanelApproach(Rect row, Rect panel, Point pointer) : panel_(panel), last_(pointer) {
    std::vector<Point> points = corners(row);
    const std::vector<Point> more = corners(panel);
    points.insert(points.end(), more.begin(), more.end());
    hull_ = convexHull(std::move(points));
    lastDistance_ = distanceToPanel(pointer);
}

bool SidePanelApproach::isOnTheWay(Point point) const {
    // A hull flattened to a line or a point contains nothing.
    if (hull_.size() < 3) return false;
    for (std::size_t i = 0; i < hull_.size(); ++i)
        if (cross(hull_[i], hull_[(i + 1) % hull_.size()], point) < 0) return false;
    return true;
}

double SidePanelApproach::distanceToPanel(Point point) const {
    // On each axis this is the gap outside the panel, or 0 within its span. A point 3 left of the
    // panel and 4 beyond its vertical span is 5 away.
    const double dx = std::max({panel_.x - point.x, 0.0, point.x - panel_.maxX()});
    const double dy = std::max({panel_.y - point.y, 0.0, point.y - panel_.maxY()});
    return std::hypot(dx, dy);
}

bool SidePanelApproach::follow(Point pointer) {
    // Arrived: the pointer in the panel keeps it, whether or not the panel has been told yet.
    if (distanceToPanel(pointer) == 0) {
        last_ = pointer;
        lastDistance_ = 0;
        return true;
    }
    const bool moved = std::hypot(pointer.x - last_.x, pointer.y - last_.y) >= stillness;
    const double distance = distanceToPanel(pointer);
    // Some drift away is allowed: after 41, a distance of 43 passes, 43.5 does not.
    const bool closer = distance <= lastDistance_ + stillness;
    last_ = pointer;
    lastDistance_ = distance;
    return moved && closer && isOnTheWay(pointer);
}

}  // namespace varnel
