#pragma once

#include <QWidget>
#include <functional>
#include <string>

class QToolButton;

namespace varnel {

class SymbolView;

/// A disclosure group of the settings forms: a header button (a chevron, right while collapsed and
/// down while expanded, and the title) over content that shows only while expanded. Collapsed at
/// first. A click on the header, or Space while it has focus, toggles it. Main thread.
class DisclosureGroup final : public QWidget {
public:
    /// The group takes `content`.
    DisclosureGroup(std::string title, QWidget* content, QWidget* parent = nullptr);

    bool isExpanded() const noexcept { return expanded_; }
    void setExpanded(bool expanded);
    QWidget* content() const noexcept { return content_; }
    QToolButton* header() const noexcept { return header_; }

    std::function<void(bool)> onToggle;

private:
    QToolButton* header_;
    SymbolView* chevronRight_;
    SymbolView* chevronDown_;
    QWidget* content_;
    bool expanded_ = false;
};

}  // namespace varnel
