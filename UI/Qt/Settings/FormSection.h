#pragma once

#include <QWidget>
#include <optional>
#include <string>
#include <vector>
#include "UI/Qt/Dropdown/CanvasWidget.h"

class QVBoxLayout;

namespace varnel {

class FormText;

/// The rounded card holding a section's rows: `SettingsColors::sectionFill` with a 0.5-point
/// `VNColor.cardStroke` border inside its edge, radius 8, the rows 10 points in from the sides, a
/// 0.5-point divider between neighbouring visible rows. Main thread.
class FormCard final : public CanvasWidget {
public:
    explicit FormCard(QWidget* parent = nullptr);
    /// Appends a row; the card takes it.
    void addRow(QWidget* row);
    /// Puts `row` right after `after` (first when `after` is null or not a row); the card takes it.
    void insertRow(QWidget* row, const QWidget* after);
    /// Takes `row` out of the card, which no longer owns it (the caller deletes or re-inserts it).
    void removeRow(QWidget* row);
    /// The rows, in order (hidden ones included).
    const std::vector<QWidget*>& rows() const noexcept { return rows_; }

    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void draw(Canvas& canvas, Size size, AppearanceVariant appearance) const override;
    bool event(QEvent* event) override;

private:
    QVBoxLayout* column_;
    std::vector<QWidget*> rows_;
};

/// A section of a settings form: an optional header (headline style), a card of rows, and a footer
/// of notes in the footnote style and `VNColor.textSecondary`, 4 points apart, each wrapping over as
/// many lines as it needs and never cut off. A section without visible rows still shows its header
/// and notes. Main thread.
class FormSection final : public QWidget {
public:
    explicit FormSection(std::optional<std::string> header = std::nullopt, QWidget* parent = nullptr);

    /// Appends a row to the card; the section takes it and returns it.
    template <class Row>
    Row* add(Row* row) {
        card_->addRow(row);
        return row;
    }
    /// Appends a note row to the card (`makeFormNote` with the padding of a row) and returns the
    /// note; the row to show or hide is the note's parent widget.
    FormText* addNote(std::string text);
    /// Replaces the notes under the card.
    void setFooter(const std::vector<std::string>& notes);
    /// Appends a widget under the footer's notes (a link), 6 points below them; the section takes it.
    void addFooterWidget(QWidget* widget);

    FormText* header() const noexcept { return header_; }
    FormCard* card() const noexcept { return card_; }
    std::vector<FormText*> footerNotes() const;

private:
    FormText* header_ = nullptr;
    FormCard* card_;
    QWidget* footer_;
    QWidget* footerTail_;
};

/// A note in the footnote style and `VNColor.textSecondary`, wrapping.
FormText* makeFormNote(std::string text);

/// `content` inside a row's vertical padding (6 points above and below); the row takes it.
QWidget* paddedRow(QWidget* content);

}  // namespace varnel
