#pragma once

#include <QWidget>

namespace varnel {

/// Where other applications' items stand between two of ours in a menu bar preview: the "ellipsis"
/// symbol at 12 points in `VNColor.textTertiary`, 22 points high, with the help and accessibility
/// label "Other apps’ items". Main thread.
class OtherAppsMark final : public QWidget {
public:
    explicit OtherAppsMark(QWidget* parent = nullptr);
};

}  // namespace varnel
