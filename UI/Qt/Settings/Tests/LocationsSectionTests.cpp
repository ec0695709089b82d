// The weather locations' widgets: the location row's label field and Actions menu, and the locations
// section over a small city index (matches, the full list, the coordinates form), with pictures of
// its states in light and dark compared with golden pictures and left for review
// (VARNEL_SETTINGS_PICTURES).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <chrono>
#include <iostream>

#include "Foundation/SerialQueue.h"
#include "UI/Qt/Dropdown/DropdownAppearance.h"
#include "UI/Qt/QtMainExecutor.h"
#include "UI/Qt/Settings/DisclosureGroup.h"
#include "UI/Qt/Settings/FormLink.h"
#include "UI/Qt/Settings/FormMenuButton.h"
#include "UI/Qt/Settings/FormPlainButton.h"
#include "UI/Qt/Settings/FormSection.h"
#include "UI/Qt/Settings/FormText.h"
#include "UI/Qt/Settings/FormTextField.h"
#include "UI/Qt/Settings/LocationRow.h"
#include "UI/Qt/Settings/LocationsSection.h"
#include "UI/Qt/Settings/SettingsColors.h"
#include "UI/Qt/Tests/Support/GoldenPictures.h"
#include "UI/Values/VNColor.h"
#include "UI/Weather/Tests/Support/LocationsFixtures.h"
#include "Weather/Service/URLSessionTransport.h"

namespace varnel {
namespace locations_section_tests {

using testing::SettingsStore;

// Four rounds of event processing, so that posted layout and model updates have reached the
// widgets before a check or a picture.
void settle() {
    for (int turn = 0; turn < 4; ++turn)
        QApplication::processEvents();
}

/// Processes events until `done` holds, for at most a minute.
template <class Condition>
bool settleUntil(Condition done) {
    // The one-minute limit makes a search that never ends fail the assertion instead of hanging
    // the test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        // Each round waits at most 5 ms for events before done is tested again.
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    // Once done holds, further rounds let the widgets fed by the last result lay themselves out.
    settle();
    return true;
}

/// Types `text` into `widget` one character at a time, as the keyboard would (any character).
void type(QWidget* widget, const char* text) {
    // Each character is sent as a key click whose text is that character and whose key is
    // Key_unknown, so the field inserts it as typed input without any key mapping.
    for (const QChar character : QString::fromUtf8(text))
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(character), Qt::NoModifier);
}

// Lists each action in the button's menu as its title and whether it is enabled, with separators
// as "-", so a whole menu compares as one vector.
std::vector<std::pair<std::string, bool>> menuItems(FormMenuButton* button) {
    std::vector<std::pair<std::string, bool>> items;
    for (QAction* action : button->itemsMenu()->actions())
        items.emplace_back(action->isSeparator() ? "-" : action->text().toStdString(), action->isEnabled());
    return items;
}

// Returns the first action whose title matches exactly, or null when none does.
QAction* menuItem(FormMenuButton* button, const std::string& title) {
    for (QAction* action : button->itemsMenu()->actions())
        if (action->text().toStdString() == title) return action;
    return nullptr;
}

/// The page's backdrop behind the section, as the settings window draws it.
class Backdrop final : public QWidget {
public:
    // The margins are left 20, top 16, right 20, bottom 20. The trailing stretch keeps the section
    // at its natural height at the top.
    explicit Backdrop(QWidget* content) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(20, 16, 20, 20);
        layout->addWidget(content);
        layout->addStretch(1);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // The colour is resolved for this widget, so it follows the light or dark appearance set
        // on the page.
        QPainter(this).fillRect(rect(), qtColorIn(this, VNColor::popoverBackground));
    }
};

TEST(LocationRowWidget, LabelsCommitOnReturnAndOnLeavingTheFieldOnly) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    std::vector<std::string> renamed;
    WeatherLocation madrid = testing::place("Madrid");
    // Callbacks by position, as the tests use them: Make Main, rename, move with an offset, and
    // Remove. Only the rename callback is given here.
    auto* row = new LocationRow(madrid, true, true, true,
                                {{}, [&](std::string text) { renamed.push_back(std::move(text)); }, {}, {}});
    auto* other = new QLineEdit;
    layout->addWidget(row);
    layout->addWidget(other);
    window.show();
    QApplication::setActiveWindow(&window);
    settle();
    FormTextField* field = row->labelField();
    // With no stored label, the field shows and suggests one taken from the name: MAD for Madrid.
    EXPECT_EQ(field->fieldText(), "MAD");
    EXPECT_EQ(field->placeholderText().toStdString(), "MAD");
    EXPECT_EQ(field->accessibleName().toStdString(), "Label for Madrid");
    EXPECT_EQ(row->actionsButton()->accessibleName().toStdString(), "Actions for Madrid");

    field->setFocus();
    settle();
    EXPECT_TRUE(renamed.empty());  // gaining the focus commits nothing

    field->selectAll();
    // The whole text is selected first, so the typing replaces it.
    type(field, "z\u00fcrich");
    EXPECT_TRUE(renamed.empty());  // typing alone changes nothing
    QTest::keyClick(field, Qt::Key_Return);
    // The callback gets the text exactly as typed, while the field shows the label made from it:
    // "zürich" becomes "ZURI".
    EXPECT_EQ(renamed, std::vector<std::string>{"z\u00fcrich"});
    EXPECT_EQ(field->fieldText(), "ZURI");

    field->selectAll();
    type(field, "!!!");
    other->setFocus();  // leaving the field commits as Return does
    settle();
    // "!!!" reaches the callback unchanged, while the field goes back to Madrid's label, MAD.
    EXPECT_EQ(renamed.back(), "!!!");
    EXPECT_EQ(field->fieldText(), "MAD");

    WeatherLocation roma = testing::place("Roma");
    // The row takes a new location in place; the same field object goes on serving it.
    row->setLocation(roma, false, true, true);
    field->setFocus();
    settle();
    // Clearing the field and then leaving it commits an empty string, and the field shows the
    // name's label, ROMA.
    field->clear();
    other->setFocus();
    settle();
    EXPECT_EQ(renamed.back(), "");
    EXPECT_EQ(field->fieldText(), "ROMA");

    // A new stored label reaches the field.
    roma.shortLabel = "RM";
    // A stored short label reaches the field directly, with no focus change.
    row->setLocation(roma, false, true, true);
    EXPECT_EQ(field->fieldText(), "RM");
}

TEST(LocationRowWidget, ActionsMenuAndMarker) {
    int made = 0;
    int removed = 0;
    std::vector<int> moves;
    WeatherLocation only = testing::place("Madrid");
    // With no detail, the detail text is hidden.
    only.detail.clear();
    // With all three flags true, the marker shows, and Make Main and both moves are disabled;
    // Remove stays enabled.
    LocationRow row(only, true, true, true,
                    {[&] { ++made; }, {}, [&](int offset) { moves.push_back(offset); }, [&] { ++removed; }});
    EXPECT_TRUE(row.detailText()->isHidden());
    EXPECT_FALSE(row.marker()->isHidden());
    EXPECT_EQ(menuItems(row.actionsButton()),
              (std::vector<std::pair<std::string, bool>>{{"Make Main (in Panel)", false},
                                                         {"-", true},
                                                         {"Move Up", false},
                                                         {"Move Down", false},
                                                         {"-", true},
                                                         {"Remove", true}}));
    menuItem(row.actionsButton(), "Remove")->trigger();  // at once, without a question
    EXPECT_EQ(removed, 1);

    // With false, false, true, the marker hides, Make Main and Move Up turn on, and Move Down
    // stays off.
    row.setLocation(testing::place("Bern"), false, false, true);
    EXPECT_TRUE(row.marker()->isHidden());
    EXPECT_FALSE(row.detailText()->isHidden());
    EXPECT_TRUE(menuItem(row.actionsButton(), "Make Main (in Panel)")->isEnabled());
    EXPECT_TRUE(menuItem(row.actionsButton(), "Move Up")->isEnabled());
    EXPECT_FALSE(menuItem(row.actionsButton(), "Move Down")->isEnabled());
    menuItem(row.actionsButton(), "Move Up")->trigger();
    menuItem(row.actionsButton(), "Make Main (in Panel)")->trigger();
    // Only Move Up reached the move callback, with an offset of -1.
    EXPECT_EQ(moves, std::vector<int>{-1});
    EXPECT_EQ(made, 1);
}

class LocationsSectionWidgetTests : public ::testing::Test {
protected:
    // loadIndex captures the shared pointer, so every call returns the same index. A null index
    // stands for an index that can't be had, as the online state uses.
    LocationsSectionInputs inputs(std::shared_ptr<const CityIndex> index = testing::smallIndex()) {
        LocationsSectionInputs made;
        made.settings = store.binding();
        made.loadIndex = [index] { return index; };
        // The executors are fixture members, so they outlive every section a test builds.
        made.main = &main;
        made.background = &background;
        return made;
    }

    // Adds the first count places of the table, each with its detail; count may be at most 10, the
    // table's size.
    void fill(std::size_t count) {
        const std::pair<const char*, const char*> places[] = {
            {"Madrid", "Community of Madrid, Spain"},
            {"Barcelona", "Catalonia, Spain"},
            {"Roma", "Lazio, Italy"},
            {"Berlin", "Germany"},
            {"Bern", "Switzerland"},
            {"Bergen", "Vestland, Norway"},
            {"M\u00e1laga", "Andalusia, Spain"},
            {"Madridejos", "Castile-La Mancha, Spain"},
            {"Z\u00fcrich", "Switzerland"},
            {"Cabin by the lake", ""},
        };
        for (std::size_t n = 0; n < count; ++n) {
            // Appends to the store directly. A section built afterwards, or refreshed, picks the
            // places up.
            store.settings.locations.push_back(testing::place(places[n].first));
            store.settings.locations.back().detail = places[n].second;
        }
    }

    // The settings the binding reads and writes. Tests also change them directly and then call
    // refresh().
    SettingsStore store;
    QtMainExecutor main;
    SerialQueue background{"Varnel locations widget test"};
};

TEST_F(LocationsSectionWidgetTests, EmptyListThenTypingAddingAndAFullList) {
    LocationsSection section(inputs());
    section.resize(620, 900);
    section.show();
    settle();
    EXPECT_FALSE(section.emptyNote()->parentWidget()->isHidden());
    EXPECT_TRUE(section.rows().empty());
    EXPECT_TRUE(section.onlineButton()->parentWidget()->isHidden());  // production: no online search
    EXPECT_TRUE(section.addSection()->footerNotes().empty());         // and no search note
    EXPECT_EQ(section.attribution()->url(), "https://www.geonames.org/");
    EXPECT_EQ(section.attribution()->label()->text(), "Cities from GeoNames (CC BY 4.0)");

    type(section.cityField(), "ma");
    ASSERT_TRUE(settleUntil([&] { return !section.model().isSearching(); }));
    // With the small index, "ma" matches three cities, and Madrid is listed first.
    ASSERT_EQ(section.resultRows().size(), 3u);
    EXPECT_EQ(section.resultRows()[0]->title()->text(), "Madrid");
    EXPECT_EQ(section.resultRows()[0]->detail()->text(), "Spain");  // the region equals the name
    // Clicking a match adds it as a location, empties the field and clears the matches. The first
    // location gets the marker.
    section.resultRows()[0]->click();
    settle();
    EXPECT_EQ(section.cityField()->fieldText(), "");
    EXPECT_TRUE(section.resultRows().empty());
    ASSERT_EQ(section.rows().size(), 1u);
    EXPECT_TRUE(section.emptyNote()->parentWidget()->isHidden());
    EXPECT_FALSE(section.rows()[0]->marker()->isHidden());

    // Nine more locations are added straight into the store, making ten, and then refresh()
    // rebuilds the rows.
    for (std::size_t n = 1; n < 10; ++n)
        store.settings.locations.push_back(testing::place("Place " + std::to_string(n)));
    section.refresh();
    EXPECT_EQ(section.rows().size(), 10u);
    // At ten locations the city field turns off, and the list's footer names the limit.
    EXPECT_FALSE(section.cityField()->isEnabled());
    EXPECT_TRUE(section.locationsSection()->footerNotes()[0]->text().ends_with("Up to 10 locations."));

    // Moving and removing through a row's menu.
    const UUID second = store.settings.locations[1].id;
    // Move Up on the second row puts it first, as its id shows.
    menuItem(section.rows()[1]->actionsButton(), "Move Up")->trigger();
    settle();
    EXPECT_EQ(section.rows()[0]->locationID(), second);
    // Removing a row leaves nine, which turns the city field back on.
    menuItem(section.rows()[0]->actionsButton(), "Remove")->trigger();
    settle();
    EXPECT_EQ(section.rows().size(), 9u);
    EXPECT_TRUE(section.cityField()->isEnabled());
}

TEST_F(LocationsSectionWidgetTests, PicturesOfItsStatesLightAndDark) {
    const QString folder = QStringLiteral(VARNEL_SETTINGS_PICTURES);
    ASSERT_TRUE(QDir().mkpath(folder));
    // Prints the folder so that someone running the tests can find the pictures.
    std::cout << "locations pictures: " << folder.toStdString() << "\n";
    struct State {
        const char* name;
        std::size_t places;
        const char* query;
        bool coordinates;
        /// Online search offered (a transport admitting the geocoding host) and the index unavailable.
        bool online = false;
    };
    // Each state gives its name, the number of places, the text typed into the city field, whether
    // the coordinates form is filled, and whether online search is offered.
    const State states[] = {
        {"no-places", 0, "", false},  {"three-places", 3, "", false},
        {"ten-places", 10, "", true}, {"matches", 2, "ber", false},
        {"coordinates", 1, "", true}, {"online-offered", 1, "ma", false, true},
    };
    for (const State& state : states) {
        for (const bool dark : {false, true}) {
            // The settings are reset for each state and appearance, so every picture starts from
            // the same store.
            store.settings = {};
            fill(state.places);
            // With three or more places, the second becomes the primary location, so the marker
            // sits off the first row.
            if (state.places >= 3) store.settings.primaryLocationID = store.settings.locations[1].id;
            // Online states pass no index, and they add the search host to the transport's allowed
            // set.
            LocationsSectionInputs made = inputs(state.online ? nullptr : testing::smallIndex());
            if (state.online) {
                auto transport = std::make_shared<URLSessionTransport>();
                transport->allowed.insert(std::string(OnlineCitySearch::host));
                made.onlineTransport = transport;
            }
            // The Backdrop's layout takes this section as a child, so it is deleted along with the
            // page at the end of the iteration.
            auto* section = new LocationsSection(std::move(made));
            Backdrop page(section);
            setAppearance(&page, dark ? AppearanceVariant::dark : AppearanceVariant::light);
            page.resize(620, 1000);
            page.show();
            settle();
            // An empty query skips typing and searching.
            if (*state.query != '\0') {
                type(section->cityField(), state.query);
                ASSERT_TRUE(settleUntil([&] { return !section->model().isSearching(); })) << state.name;
            }
            if (state.coordinates) {
                section->coordinates()->header()->click();
                type(section->nameField(), "Cabin");
                // A latitude with a decimal comma and a longitude with a Unicode minus sign. Both
                // are accepted, since Add turns on whenever there are fewer than ten places.
                type(section->latitudeField(), "61,2");
                type(section->longitudeField(), "\u22128.9");
                settle();
                EXPECT_EQ(section->addButton()->isEnabled(), state.places < 10) << state.name;
            }
            if (state.online) {
                EXPECT_FALSE(section->onlineButton()->parentWidget()->isHidden());
                EXPECT_EQ(section->addSection()->footerNotes().size(), 1u);
                EXPECT_FALSE(section->unavailableNote()->parentWidget()->isHidden());
            }
            if (state.places == 10) {
                EXPECT_FALSE(section->cityField()->isEnabled());
                EXPECT_FALSE(section->addButton()->isEnabled());
            }
            // No caret or focus frame, which blink: the picture is the same on every run.
            if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
            // Shrinks the page to the height its content needs at 620 px, so each picture is cut
            // to the section.
            page.resize(620, page.heightForWidth(620));
            settle();
            const QImage image = page.grab().toImage();
            // Compared with the golden picture of that name, such as ten-places-dark, and then
            // also saved for review.
            golden::expectGolden(image, "locations", std::string(state.name) + (dark ? "-dark" : "-light"));
            const QString file =
                folder + QStringLiteral("/locations-%1-%2.png").arg(state.name, dark ? "dark" : "light");
            EXPECT_TRUE(image.save(file)) << file.toStdString();
        }
    }
}

}  // namespace locations_section_tests
}  // namespace varnel
