#pragma once

#include <QWidget>
#include <optional>
#include "Foundation/Observation.h"
#include "UI/MenuBar/CombinedBarPreview.h"

namespace varnel {

/// The combined item's picture in the settings window (`CombinedBarPreview`), from `model`'s
/// figures, 22 points high, one accessibility element with the parts' labels. Template images are
/// tinted with the primary text colour. It draws again whenever a figure it shows changes. Main
/// thread; `model` and `renderer` outlive it.
class CombinedBarPreviewView final : public QWidget {
public:
    CombinedBarPreviewView(CombinedBarPreview preview, const BarRoundModel& model, MenuBarRenderer& renderer,
                           QWidget* parent = nullptr);
    ~CombinedBarPreviewView() override;

    const CombinedBarPreview::Picture& picture() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CombinedBarPreview preview_;
    const BarRoundModel& model_;
    MenuBarRenderer& renderer_;
    mutable std::optional<CombinedBarPreview::Picture> picture_;
    mutable bool pictureDark_ = false;
    Observation observation_;
};

}  // namespace varnel
