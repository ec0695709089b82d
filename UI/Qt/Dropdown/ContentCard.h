#pragma once

#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>
#include <optional>
#include "Foundation/Observation.h"

namespace varnel {

/// A card that shows a content value worked out from observed models: `read` gives the content (and
/// registers the properties it reads), `build` makes the card's widget for it. A change of what was
/// read is applied on the next event-loop turn, once however many properties changed, and the card
/// is built again only when the content differs and `update` (when given) cannot show it in the
/// widget already built. The holder itself is what the card column moves. Main thread.
template <typename Content>
class ContentCard : public QWidget {
public:
    using Read = std::function<Content()>;
    using Build = std::function<QWidget*(const Content&)>;
    /// Shows the next content (the third argument) in the widget `build` made, which shows the
    /// second, repainting only what changed; false when the widget cannot show it, and the card is
    /// built again.
    using Update = std::function<bool(QWidget*, const Content&, const Content&)>;

    ContentCard(Read read, Build build, QWidget* parent = nullptr)
        : ContentCard(std::move(read), std::move(build), Update(), parent) {}
    ContentCard(Read read, Build build, Update update, QWidget* parent = nullptr)
        : QWidget(parent), read_(std::move(read)), build_(std::move(build)), update_(std::move(update)) {
        layout_ = new QVBoxLayout(this);
        layout_->setContentsMargins(0, 0, 0, 0);
        layout_->setSpacing(0);
        // Spans the column it is put in, as the cards and lists of the dropdown do.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        observation_ = Observation::rearming([this] { latest_ = read_(); }, [this] { schedule(); });
        apply();
    }
    ~ContentCard() override { observation_.cancel(); }

    /// The content shown.
    const Content& content() const { return *shown_; }
    /// The card's widget for the content shown.
    QWidget* body() const { return body_; }
    /// Applies a pending change now instead of on the next event-loop turn.
    void refresh() {
        pending_ = false;
        latest_ = read_();
        apply();
    }
    /// How many times the card was built.
    int builds() const noexcept { return builds_; }

private:
    void schedule() {
        if (pending_) return;
        pending_ = true;
        QTimer::singleShot(0, this, [this] {
            if (pending_) refresh();
        });
    }
    void apply() {
        if (shown_ && latest_ && *shown_ == *latest_) return;
        if (body_ != nullptr && update_ && update_(body_, *shown_, *latest_)) {
            shown_ = latest_;
            return;
        }
        shown_ = latest_;
        QWidget* next = build_(*shown_);
        if (body_ != nullptr) {
            // The new card takes the old one's place at once: shown on a later turn (as a layout
            // shows what it is given), it would be painted in a pass of its own.
            next->setGeometry(body_->geometry());
            delete layout_->replaceWidget(body_, next);  // the layout hands back the old item to delete
            body_->deleteLater();
            body_->hide();
            next->show();
        } else {
            layout_->addWidget(next);
        }
        body_ = next;
        ++builds_;
        updateGeometry();
    }

    Read read_;
    Build build_;
    Update update_;
    QVBoxLayout* layout_ = nullptr;
    QWidget* body_ = nullptr;
    std::optional<Content> latest_;
    std::optional<Content> shown_;
    Observation observation_;
    bool pending_ = false;
    int builds_ = 0;
};

}  // namespace varnel
