// The card building blocks laid out offscreen with the pinned font: card padding, the metric row's swatch
// and priorities, figure columns keeping their width, and golden pictures of a whole card.
//
// The golden pictures (Fixtures/cards) are rewritten for review with
//   cd build/dev/UI && VARNEL_UPDATE_GOLDENS=1 ./varnel_ui_qt_dropdown_tests --gtest_filter='*Golden*'
// which also leaves a copy of each picture in the current folder.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QCoreApplication>
#include <QEvent>
#include <QHideEvent>
#include <QWidget>
#include <memory>
#include <string>
#include "UI/Dropdown/FigureColumns.h"
#include "UI/Qt/Dropdown/Card.h"
#include "UI/Qt/Dropdown/CardGraphics.h"
#include "UI/Qt/Dropdown/DropdownAppearance.h"
#include "UI/Qt/Dropdown/DropdownText.h"
#include "UI/Qt/Dropdown/FigureColumnCell.h"
#include "UI/Qt/Dropdown/FigureColumnsHeader.h"
#include "UI/Qt/Dropdown/FigureColumnsValues.h"
#include "UI/Qt/Dropdown/HeroValue.h"
#include "UI/Qt/Dropdown/MetricRow.h"
#include "UI/Qt/Dropdown/StackBox.h"
#include "UI/Qt/Dropdown/Swatch.h"
#include "UI/Qt/Dropdown/Tests/Support/WidgetPictures.h"
#include "UI/Qt/QtTextMeasurer.h"
#include "UI/Qt/Tests/Support/GoldenPictures.h"
#include "UI/Values/VNColor.h"
#include "UI/Values/VNFont.h"

namespace varnel {
namespace card_blocks_tests {

using testing::frameIn;
using testing::layOut;

TEST(Card, ContentStartsAtThePaddingWithoutATitleAndBelowTheTitleRowWithOne) {
    Card untitled(std::nullopt);
    auto* row = new MetricRow(LabelText::verbatim("User"), "12 %");
    untitled.addContent(row);
    layOut(untitled, 316);
    EXPECT_EQ(frameIn(*row, untitled).topLeft(), QPoint(12, 12));
    EXPECT_EQ(frameIn(*row, untitled).width(), 316 - 24);  // a row with a spacer takes the full width
    EXPECT_EQ(untitled.titleText(), nullptr);

    auto* trailing = new DropdownText("4 Performance", VNFont::detail);
    Card titled(LabelText::key("Cores"), trailing);
    auto* content = new MetricRow(LabelText::verbatim("Idle"), "80 %");
    titled.addContent(content);
    layOut(titled, 316);
    ASSERT_NE(titled.titleText(), nullptr);
    EXPECT_EQ(titled.titleText()->text(), "Cores");
    const QRect title = frameIn(*titled.titleText(), titled);
    EXPECT_EQ(title.left(), 12);
    EXPECT_EQ(title.top(), 12);
    // The trailing view ends at the padding; the row is 8 points above the contents.
    EXPECT_EQ(frameIn(*trailing, titled).right() + 1, 316 - 12);
    const QRect titleRow = frameIn(*titled.titleText()->parentWidget(), titled);
    EXPECT_EQ(frameIn(*content, titled).top(), titleRow.bottom() + 1 + 8);
    EXPECT_EQ(titled.height(), frameIn(*content, titled).bottom() + 1 + 12);
}

TEST(Card, AHiddenChildTakesNoPlace) {
    Card card(std::nullopt);
    auto* first = new MetricRow(LabelText::verbatim("Swap"), "0 B");
    auto* second = new MetricRow(LabelText::verbatim("Free"), "1 GB");
    card.addContent(first);
    card.addContent(second);
    first->hide();
    layOut(card, 316);
    EXPECT_EQ(frameIn(*second, card).top(), 12);
}

TEST(Card, TitleStaysLeadingWithAnEmptyTrailingView) {
    Card card(LabelText::verbatim("Energy"), new QWidget);
    card.addContent(new MetricRow(LabelText::verbatim("Cycles"), "312"));
    layOut(card, 316);
    EXPECT_EQ(frameIn(*card.titleText(), card).left(), 12);
}

TEST(HeroValue, FigureAndUnitShareTheFirstBaseline) {
    const QtTextMeasurer measurer;
    HeroValue hero("42", LabelText::verbatim("%"), VNColor::cpu);
    layOut(hero);
    ASSERT_NE(hero.unitText(), nullptr);
    const double figureBaseline = hero.valueText()->y() + measurer.ascender(VNFont::hero);
    const double unitBaseline = hero.unitText()->y() + measurer.ascender(VNFont::heroUnit);
    EXPECT_NEAR(figureBaseline, unitBaseline, 1.0);
    EXPECT_EQ(hero.unitText()->x(), hero.valueText()->geometry().right() + 1 + 2);

    HeroValue alone("7", std::nullopt, VNColor::gpu);
    layOut(alone);
    EXPECT_EQ(alone.unitText(), nullptr);
    EXPECT_EQ(alone.width(), alone.valueText()->sizeHint().width());
}

TEST(MetricRow, SwatchMovesTheLabelThirteenPoints) {
    MetricRow plain(LabelText::verbatim("System"), "8 %");
    MetricRow swatched(LabelText::verbatim("System"), "8 %", VNColor::cpuSystem);
    layOut(plain, 200);
    layOut(swatched, 200);
    EXPECT_EQ(plain.labelText()->x(), 0);
    EXPECT_EQ(swatched.labelText()->x(), 13);
    EXPECT_EQ(swatched.swatch()->size(), QSize(8, 8));
    // The swatch is centred on the row; the value ends at the row's trailing edge.
    EXPECT_EQ(swatched.swatch()->y(), (swatched.height() - 8) / 2);
    EXPECT_EQ(swatched.valueText()->geometry().right() + 1, 200);
}

TEST(MetricRow, RowTooNarrowForLabelAndValueShowsTheValueWholeOnASecondLine) {
    MetricRow row(LabelText::verbatim("Compressed memory"), "12.34 GB", VNColor::memCompressed);
    const int labelWidth = row.labelText()->sizeHint().width();
    const int valueWidth = row.valueText()->sizeHint().width();
    const int oneLine = 13 + labelWidth + 6 + valueWidth;
    const int lineHeight = row.sizeHint().height();

    // Wide enough: one line, as before.
    layOut(row, oneLine);
    EXPECT_FALSE(row.isWrapped());
    EXPECT_EQ(row.height(), lineHeight);
    EXPECT_EQ(row.labelText()->shownText(), "Compressed memory");
    EXPECT_EQ(row.valueText()->geometry().right() + 1, oneLine);

    // A point short: the label keeps its line, the value moves under it against the trailing edge.
    layOut(row, oneLine - 1);
    EXPECT_TRUE(row.isWrapped());
    EXPECT_EQ(row.labelText()->shownText(), "Compressed memory");
    EXPECT_EQ(row.valueText()->shownText(), "12.34 GB");
    EXPECT_EQ(row.labelText()->x(), 13);
    EXPECT_GE(row.valueText()->y(), row.labelText()->geometry().bottom() + 1);
    EXPECT_EQ(row.valueText()->geometry().right() + 1, oneLine - 1);
    EXPECT_EQ(row.height(), row.valueText()->geometry().bottom() + 1);
    EXPECT_GT(row.height(), lineHeight);
    EXPECT_EQ(row.accessibleName(), "Compressed memory, 12.34 GB");

    // Narrower than the label itself: only the label is shortened; the value stays whole.
    layOut(row, 13 + valueWidth + 10);
    EXPECT_TRUE(row.isWrapped());
    EXPECT_EQ(row.valueText()->shownText(), "12.34 GB");
    const std::string label = row.labelText()->shownText();
    EXPECT_NE(label, "Compressed memory");
    EXPECT_EQ(label.substr(label.size() - 3), "\u2026");

    // Wide again: back on one line.
    layOut(row, oneLine + 20);
    EXPECT_FALSE(row.isWrapped());
    EXPECT_EQ(row.height(), lineHeight);
}

TEST(MetricRow, ACardMakesRoomForTheSecondLineAndAWiderValueWrapsLater) {
    Card card(std::nullopt);
    auto* fits = new MetricRow(LabelText::verbatim("Idle"), "80 %");
    auto* wide = new MetricRow(LabelText::verbatim("Load average (1 \u00B7 5 \u00B7 15 minutes)"), "2.74");
    card.addContent(fits);
    card.addContent(wide);
    layOut(card, 316);
    EXPECT_FALSE(wide->isWrapped());
    const int before = card.height();
    wide->setValue("12.74 \u00B7 11.47 \u00B7 10.97");
    layOut(card, 316);
    EXPECT_FALSE(fits->isWrapped());
    EXPECT_TRUE(wide->isWrapped());
    EXPECT_GT(card.height(), before);
    EXPECT_EQ(wide->labelText()->shownText(), wide->labelText()->text());
    EXPECT_EQ(wide->valueText()->shownText(), "12.74 \u00B7 11.47 \u00B7 10.97");
    EXPECT_EQ(card.height(), frameIn(*wide, card).bottom() + 1 + 12);
}

TEST(FigureColumns, CellsKeepTheirWidthWhileValuesChangeWithinTheTemplates) {
    const FigureColumns columns = FigureColumns::readWrite();
    FigureColumnsValues values(columns, "0 B/s", "0 B/s");
    layOut(values);
    const QRect first = values.firstCell()->geometry();
    const QRect second = values.secondCell()->geometry();
    EXPECT_EQ(first.width(), second.width());
    EXPECT_EQ(second.left(), first.right() + 1 + 10);
    EXPECT_EQ(values.width(), first.width() * 2 + 10);
    for (const auto& [read, write] :
         {std::pair{"123\u202FMB/s", "4\u202FKB/s"}, std::pair{"888\u202FMB/s", "17\u202FB/s"}}) {
        values.setValues(read, write);
        layOut(values);
        EXPECT_EQ(values.firstCell()->geometry(), first) << read;
        EXPECT_EQ(values.secondCell()->geometry(), second) << write;
    }
    // A value wider than every template widens only its own cell.
    values.setValues("1234567 MB/s", "1 B/s");
    layOut(values);
    EXPECT_GT(values.firstCell()->width(), first.width());
    EXPECT_EQ(values.secondCell()->width(), second.width());
    // Spoken: the column's title, a space, the value.
    EXPECT_EQ(values.firstCell()->accessibleName().toStdString(), "Read 1234567 MB/s");
    EXPECT_EQ(values.secondCell()->accessibleName().toStdString(), "Write 1 B/s");
}

TEST(FigureColumns, HeaderTitlesEndAboveTheirValueCells) {
    const FigureColumns columns = FigureColumns::downloadUpload(NetworkUnit::bits);
    QWidget card;
    FigureColumnsHeader header(columns);
    FigureColumnsValues values(columns, "1 Mb/s", "2 kb/s");
    layOut(header, 300);
    layOut(values);
    // Both end at the same trailing edge: the header's cells sit over the value cells.
    const int headerRight = header.secondCell()->mapTo(&header, QPoint(header.secondCell()->width(), 0)).x();
    EXPECT_EQ(headerRight, 300);
    EXPECT_EQ(header.firstCell()->width(), values.firstCell()->width());
    EXPECT_EQ(header.secondCell()->width(), values.secondCell()->width());
    EXPECT_TRUE(header.property("accessibilityHidden").toBool());
    QAccessibleInterface* hidden = QAccessible::queryAccessibleInterface(&header);
    ASSERT_NE(hidden, nullptr);
    EXPECT_TRUE(hidden->state().invisible);
    EXPECT_EQ(hidden->childCount(), 0);
    QAccessibleInterface* cell = QAccessible::queryAccessibleInterface(header.firstCell());
    ASSERT_NE(cell, nullptr);
    EXPECT_TRUE(cell->state().invisible);
}

// A card as the dropdowns build it: hero, rows with swatches, and figure columns.
std::unique_ptr<Card> sampleCard() {
    auto card = std::make_unique<Card>(LabelText::verbatim("Disks"),
                                       new DropdownText("2 volumes", VNFont::detail, VNColor::textSecondary));
    card->addContent(new HeroValue("42", LabelText::verbatim("%"), VNColor::cpu));
    card->addContent(new MetricRow(LabelText::verbatim("User"), "30 %", VNColor::cpuUser));
    card->addContent(new MetricRow(LabelText::verbatim("System"), "12 %", VNColor::cpuSystem));
    card->addContent(
        new MetricRow(LabelText::verbatim("A label far too long to fit beside its value"), "1,234.5 GB"));
    const FigureColumns& columns = FigureColumns::readWrite();
    auto* header = new FigureColumnsHeader(columns);
    header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    card->addContent(header);
    // Value rows end at the header's trailing edge, as the callers place them.
    auto* valueRow = new QWidget;
    auto* stack = StackBox::row(0, StackAlignment::center, valueRow);
    stack->addSpacer(0);
    stack->addWidget(new FigureColumnsValues(columns, "12\u202FMB/s", "3\u202FKB/s", valueRow));
    card->addContent(valueRow);
    return card;
}

TEST(StackBox, OnlyAChildThatDescribesItselfAnewLaysTheStackOutAgain) {
    struct LayoutRequests : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::LayoutRequest) ++count;
            return false;
        }
    };
    const struct {
        const char* name;
        std::string text;
        bool laysOut;
    } cases[] = {
        {"the same size asked again", "Busy", false},
        {"a wider text", "Busy for a long time", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget row;
        auto* stack = StackBox::row(4, StackAlignment::firstBaseline, &row);
        auto* first = new DropdownText("Busy", VNFont::label);
        auto* second = new DropdownText("12 %", VNFont::value);
        stack->addWidget(first);
        stack->addWidget(second);
        stack->addSpacer(0);
        layOut(row, 300);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const int secondLeft = second->geometry().left();
        LayoutRequests requests;
        row.installEventFilter(&requests);
        first->setText(c.text);
        first->updateGeometry();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        EXPECT_EQ(requests.count > 0, c.laysOut);
        // A stack asked for no new layout keeps its placement; one asked places its children anew.
        stack->activate();
        EXPECT_EQ(second->geometry().left() > secondLeft, c.laysOut);
        EXPECT_GE(second->geometry().left(), first->geometry().right() + 1 + 4);
    }
}

TEST(MetricRowsBox, NewFiguresLeaveTheHelpAloneAndANewHelpIsShown) {
    struct HelpChanges : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::ToolTipChange) ++count;
            return false;
        }
    };
    MetricRowsBox box;
    box.setRows({{"User", "3 %", std::nullopt, "Time in programs"}, {"System", "1 %"}});
    HelpChanges changes;
    for (MetricRow* row : box.rows())
        row->installEventFilter(&changes);
    box.setRows({{"User", "4 %", std::nullopt, "Time in programs"}, {"System", "2 %"}});
    EXPECT_EQ(changes.count, 0);
    box.setRows(
        {{"User", "4 %", std::nullopt, "Time in the kernel"}, {"System", "2 %", std::nullopt, "Idle"}});
    EXPECT_EQ(changes.count, 2);
    EXPECT_EQ(box.rows()[0]->toolTip(), "Time in the kernel");
    EXPECT_EQ(box.rows()[1]->accessibleDescription(), "Idle");
}

// A pressure ring's content showing `value` and the figure `figure`.
CardRing::Content pressureRing(double value, std::string figure) {
    CardRing::Content content;
    content.value = value;
    content.color = VNColor::track;
    content.word = "pressure";
    content.figure = std::move(figure);
    return content;
}

TEST(CardRing, AValueMovingTheArcByLessThanAnEighthOfAPixelKeepsTheDrawnArc) {
    // The arc is about 188 points long at one device pixel a point: an eighth of a pixel is a
    // share of about 0.00066.
    struct Case {
        double drawn;
        double next;
        double shown;
    };
    const Case cases[] = {
        {0.5, 0.5003, 0.5},        // unseen
        {0.5, 0.4997, 0.5},        // unseen, downwards
        {0.5, 0.502, 0.502},       // a quarter of a pixel and more
        {0.0049, 0.0051, 0.0051},  // the arc appears
        {0.0051, 0.0049, 0.0049},  // the arc goes
        {1.2, 1.5, 1.2},           // both past the full ring
    };
    for (const Case& c : cases) {
        CardRing ring(CardRing::FigureKind::percent);
        ring.setContent(pressureRing(c.drawn, "50"));
        ring.setContent(pressureRing(c.next, "50"));
        EXPECT_EQ(ring.content().value, c.shown) << c.drawn << " then " << c.next;
    }
    // Anything else new is taken with the value.
    CardRing ring(CardRing::FigureKind::percent);
    ring.setContent(pressureRing(0.5, "50"));
    ring.setContent(pressureRing(0.5003, "51"));
    EXPECT_EQ(ring.content().figure, "51");
}

TEST(CompositionBarView, SlicesWhoseEdgesMoveByLessThanAnEighthOfAPixelKeepTheDrawnBar) {
    const auto bar = [](double apps, double cached, AdaptiveColor cachedColor = VNColor::textSecondary) {
        return CompositionBar{{{"apps", apps, VNColor::track}, {"cached", cached, cachedColor}}, 1000};
    };
    struct Case {
        CompositionBar next;
        bool taken;
    };
    // The bar is measured at 340 points at least: an eighth of a pixel is 0.37 of the 1000.
    const Case cases[] = {
        {bar(400.2, 300), false},
        {bar(400.2, 299.9), false},
        {bar(401, 300), true},
        {bar(400, 301), true},
        {bar(400.2, 300, VNColor::track), true},
    };
    for (const Case& c : cases) {
        CompositionBarView view;
        view.resize(300, 10);
        view.setBar(bar(400, 300));
        view.setBar(c.next);
        EXPECT_EQ(view.bar().segments == c.next.segments, c.taken)
            << c.next.segments[0].value << ", " << c.next.segments[1].value;
    }
}

TEST(CardGolden, APartialRepaintDrawsWhatTheWholeOneDraws) {
    std::unique_ptr<Card> card = sampleCard();
    layOut(*card, 316);
    const QImage whole = testing::render(*card, 2);
    const int bottom = card->height();
    const struct {
        const char* name;
        QRegion region;
    } cases[] = {
        {"across the card's edge, the hero figure and a row", QRegion(3, 30, 150, 40)},
        // Two parts far apart are drawn each on its own, each where it belongs.
        {"a corner and the last row", QRegion(0, 0, 40, 30) + QRegion(180, bottom - 30, 130, 28)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QImage part(whole.size(), QImage::Format_ARGB32_Premultiplied);
        part.setDevicePixelRatio(2);
        part.fill(Qt::transparent);
        card->render(&part, c.region.boundingRect().topLeft(), c.region, QWidget::DrawChildren);
        int off = 0;
        for (const QRect& rect : c.region) {
            for (int y = rect.top() * 2; y < (rect.bottom() + 1) * 2; ++y) {
                for (int x = rect.left() * 2; x < (rect.right() + 1) * 2; ++x) {
                    const QColor a = whole.pixelColor(x, y);
                    const QColor b = part.pixelColor(x, y);
                    if (std::abs(a.alpha() - b.alpha()) > 2 || std::abs(a.red() - b.red()) > 2) ++off;
                }
            }
        }
        EXPECT_EQ(off, 0);
    }
}

TEST(CardGolden, APartDrawnAgainInTheBitmapKeptForItDrawsWhatANewBitmapDraws) {
    std::unique_ptr<Card> card = sampleCard();
    layOut(*card, 316);
    const QImage first = testing::render(*card, 2);
    // The same parts again, in the bitmaps the card's window kept from the first paint: the texts
    // keep their places but draw nothing now.
    for (QWidget* child : card->findChildren<QWidget*>())
        if (auto* text = dynamic_cast<DropdownText*>(child)) text->setInvisible(true);
    const QImage kept = testing::render(*card, 2);
    QHideEvent hidden;
    QCoreApplication::sendEvent(card.get(), &hidden);  // the window lets its bitmaps go
    const QImage made = testing::render(*card, 2);
    EXPECT_FALSE(kept == first);
    EXPECT_TRUE(kept == made);
}

TEST(CardGolden, CardWithHeroRowsAndFigureColumns) {
    for (AppearanceVariant appearance : {AppearanceVariant::light, AppearanceVariant::dark}) {
        std::unique_ptr<Card> card = sampleCard();
        setAppearance(card.get(), appearance);
        layOut(*card, 316);
        const QImage image = testing::render(*card, 2);
        EXPECT_EQ(image.size(), QSize(632, card->height() * 2));
        golden::expectGolden(golden::onBackground(image, appearance), "cards",
                             isDark(appearance) ? "card-dark" : "card-light");
    }
}

}  // namespace card_blocks_tests
}  // namespace varnel
