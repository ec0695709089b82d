#pragma once

#include <QWidget>
#include <memory>
#include <optional>

#include "UI/Dropdown/SidePanelAnchors.h"

namespace varnel {

/// The content of a dropdown or a side panel: a widget that tells the height it needs at a width
/// (in points, fractions allowed) and reports the frames of its anchored rows through the reporter
/// it is given.
class DropdownContent : public QWidget {
public:
    using QWidget::QWidget;

    /// The height the content needs at `width`: its height for that width when its layout has
    /// one, else its size hint's height.
    virtual double fittingHeight(double width) const;

    /// The reporter of anchored rows' frames; none stops the reporting.
    void setAnchorReporter(std::optional<SidePanelAnchorReporter> reporter) {
        reporter_ = std::move(reporter);
    }
    const std::optional<SidePanelAnchorReporter>& anchorReporter() const { return reporter_; }

protected:
    /// Reports `row`'s frame in its window's coordinates (top left origin) under `id`, when a
    /// reporter is set.
    void reportAnchor(const std::string& id, const QWidget& row) const;

private:
    std::optional<SidePanelAnchorReporter> reporter_;
};

/// The wrapper every dropdown and side panel content is hosted in: it hands the content its anchor
/// reporter (a dropdown's forwards to the dropdown's registry, a side panel's is none) and lets the
/// click that activates the window reach the control under the pointer.
class FirstClickContent final : public DropdownContent {
public:
    FirstClickContent(std::unique_ptr<DropdownContent> content,
                      std::optional<SidePanelAnchorReporter> reporter);
    double fittingHeight(double width) const override;
    DropdownContent& content() const { return *content_; }

private:
    DropdownContent* content_;
};

}  // namespace varnel
