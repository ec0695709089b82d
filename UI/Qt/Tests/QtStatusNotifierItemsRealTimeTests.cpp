// The status items as status notifier items, against a watcher and host written with dbus-python
// (Support/status_notifier_host.py) on a private dbus-daemon: registration in order, the pictures
// as the host decodes them, which passes send signals, clicks, the menu, and the items moving
// between the panel and the strip as the watcher goes and comes back.
#include "UI/Qt/QtStatusNotifierItems.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QCursor>
#include <QPointingDevice>
#include <QProcess>
#include <QProcessEnvironment>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "UI/MenuBar/StatusItemMenu.h"
#include "UI/Qt/QtStripHost.h"

namespace varnel {
namespace qt_status_notifier_items_real_time_tests {

using namespace std::chrono_literals;

// How long a test waits for what it checks: ended early by the awaited line or state.
constexpr auto patience = 30s;

const QString fakeHost = QString::fromStdString(
    (std::filesystem::path(VARNEL_FIXTURES).parent_path() / "Support" / "status_notifier_host.py").string());

/// A child process spoken to by lines, read while the Qt event loop runs (the items answer the
/// child's calls from it).
class LineChild {
public:
    LineChild(const QString& program, const QStringList& arguments, const QString& busAddress = {}) {
        if (!busAddress.isEmpty()) {
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
            process_.setProcessEnvironment(environment);
        }
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(program, arguments);
    }
    ~LineChild() {
        process_.kill();
        process_.waitForFinished(5000);
    }
    void send(const std::string& line) { process_.write(QByteArray::fromStdString(line + "\n")); }
    /// Runs the event loop until a line starting with `prefix` came (answered and taken out, with
    /// the lines before it, which stay in `skipped`), or `patience` passed (empty): long enough for
    /// a loaded machine (a host's start takes seconds there), and over at the line.
    std::string waitFor(const std::string& prefix, std::vector<std::string>* skipped = nullptr) {
        const auto end = std::chrono::steady_clock::now() + patience;
        while (std::chrono::steady_clock::now() < end) {
            while (process_.canReadLine()) {
                std::string line = process_.readLine().toStdString();
                if (!line.empty() && line.back() == '\n') line.pop_back();
                if (line.rfind(prefix, 0) == 0) return line;
                if (skipped) skipped->push_back(line);
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            process_.waitForReadyRead(5);
        }
        return {};
    }
    /// Sends `line` and waits for the answer that starts with `prefix`.
    std::string ask(const std::string& line, const std::string& prefix) {
        send(line);
        return waitFor(prefix);
    }

private:
    QProcess process_;
};

template <class Done>
bool pumpUntil(Done done) {
    const auto end = std::chrono::steady_clock::now() + patience;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ::usleep(2000);
    }
    return true;
}

Bitmap picture(double width, std::uint32_t premultiplied, std::uint32_t stripe) {
    Bitmap bitmap = *Bitmap::make(Size{width, 22}, 2);
    for (int y = 0; y < bitmap.height(); ++y)
        for (int x = 0; x < bitmap.width(); ++x)
            bitmap.pixels()[static_cast<std::size_t>(y * bitmap.width() + x)] =
                (x / 3 + y / 5) % 2 == 0 ? premultiplied : stripe;
    return bitmap;
}

/// The picture as the protocol carries it: ARGB, straight alpha, big-endian, in hexadecimal.
std::string wireHex(const Bitmap& bitmap) {
    static const char* digits = "0123456789abcdef";
    std::string hex;
    for (std::uint32_t pixel : bitmap.pixels()) {
        const QRgb straight = qUnpremultiply(pixel);
        for (int byte : {qAlpha(straight), qRed(straight), qGreen(straight), qBlue(straight)}) {
            hex += digits[byte >> 4];
            hex += digits[byte & 15];
        }
    }
    return hex;
}

/// The host's line about an item's pixmap says `width` × `height` and the bitmap's pixels.
void expectIcon(const std::string& line, const std::string& name, int width, int height,
                const Bitmap& bitmap) {
    const std::string head =
        "icon " + name + " " + std::to_string(width) + " " + std::to_string(height) + " ";
    ASSERT_EQ(line.substr(0, std::min(line.size(), head.size())), head);
    const std::string pixels = line.substr(head.size());
    const std::string expected = wireHex(bitmap);
    ASSERT_EQ(pixels.size(), expected.size());
    const auto differ = std::mismatch(pixels.begin(), pixels.end(), expected.begin());
    EXPECT_TRUE(differ.first == pixels.end())
        << "pixel " << (differ.first - pixels.begin()) / 8 << ": "
        << pixels.substr(static_cast<std::size_t>(differ.first - pixels.begin()) / 8 * 8, 8) << " instead of "
        << expected.substr(static_cast<std::size_t>(differ.second - expected.begin()) / 8 * 8, 8);
}

void show(StatusBarHost& host, StatusItemID item, const Bitmap& image) {
    host.beginBatch();
    host.setLayerCount(item, 1);
    host.setLayerGeometry(item, 0, Rect{0, 0, image.pointSize().width, 22}, 2);
    host.setLayerContents(item, 0, &image);
    host.commit();
}

class QtStatusNotifierItemsTests : public ::testing::Test {
protected:
    void TearDown() override {
        // The strip window's enter and leave events make Qt's default mouse, which would outlive
        // the application at exit: it goes with the test.
        delete QPointingDevice::primaryPointingDevice();
    }

    void SetUp() override {
        if (::access("/usr/bin/dbus-daemon", X_OK) != 0 ||
            std::system("/usr/bin/python3 -c 'import dbus, gi' 2>/dev/null") != 0)
            GTEST_SKIP() << "needs dbus-daemon and /usr/bin/python3 with python3-dbus and python3-gi";
        daemon =
            std::make_unique<LineChild>(QStringLiteral("/usr/bin/dbus-daemon"),
                                        QStringList{QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                    QStringLiteral("--print-address=1")});
        address = daemon->waitFor("unix:");
        ASSERT_FALSE(address.empty());
        host = std::make_unique<LineChild>(QStringLiteral("/usr/bin/python3"), QStringList{fakeHost},
                                           QString::fromStdString(address));
        ASSERT_EQ(host->waitFor("ready"), "ready");
    }

    std::unique_ptr<LineChild> daemon;
    std::string address;
    std::unique_ptr<LineChild> host;
};

TEST_F(QtStatusNotifierItemsTests, RegistersInOrderOffersTheRenderedPicturesAndSignalsOnlyChanges) {
    ASSERT_EQ(host->ask("host", "host"), "host");
    QtStatusNotifierItems tray(address);
    ASSERT_TRUE(tray.isHosted());

    StatusBarModel model;
    const StatusItemID right = model.createItem();
    const StatusItemID middle = model.createItem();
    const StatusItemID left = model.createItem();
    const Bitmap cpu = picture(31.5, 0xff2060a0u, 0x00000000u);   // opaque and clear stripes
    const Bitmap memory = picture(20, 0x80402010u, 0xffffffffu);  // half-transparent ink
    const Bitmap network = picture(44, 0xff000000u, 0x40404040u);
    show(model, right, cpu);
    show(model, middle, memory);
    show(model, left, network);
    model.setAutosaveName(right, "cpu");
    model.setAutosaveName(middle, "memory");
    model.setAccessibilityLabel(middle, "Memory & swap <62%> used");
    tray.update(model);

    // Registered in the model's order, right to left.
    std::vector<std::string> registered;
    for (int i = 0; i < 3; ++i)
        registered.push_back(host->waitFor("registered "));
    EXPECT_EQ(registered, (std::vector<std::string>{"registered " + tray.busName(right),
                                                    "registered " + tray.busName(middle),
                                                    "registered " + tray.busName(left)}));

    // Each IconPixmap decodes to the renderer's picture of that item, at its true width.
    for (const auto& [item, image] : {std::pair{right, &cpu}, {middle, &memory}, {left, &network}}) {
        const std::string name = tray.busName(item);
        expectIcon(host->ask("icon " + name, "icon " + name), name, image->width(), 44, *image);
    }
    EXPECT_EQ(host->ask("props " + tray.busName(middle), "props"),
              "props " + tray.busName(middle) +
                  " SystemServices|memory|memory|Active|Memory & swap <62%> used||" +
                  "Memory & swap <62%> used");

    // One NewIcon for a changed picture; none for passes that change nothing; none for the others.
    const int before = tray.signalsSent();
    const Bitmap memoryAgain = picture(20, 0xff804020u, 0xffffffffu);
    show(model, middle, memoryAgain);
    tray.update(model);
    tray.update(model);
    EXPECT_EQ(tray.signalsSent(), before + 1);
    show(model, middle, memoryAgain);  // set again, the same pixels
    tray.update(model);
    EXPECT_EQ(tray.signalsSent(), before + 1);
    show(model, left, picture(44, 0xff000000u, 0x10101010u));
    tray.update(model);
    std::vector<std::string> between;
    EXPECT_EQ(host->waitFor("signal " + tray.busName(middle)), "signal " + tray.busName(middle) + " NewIcon");
    EXPECT_EQ(host->waitFor("signal ", &between), "signal " + tray.busName(left) + " NewIcon");
    EXPECT_TRUE(between.empty()) << between.front();
    const std::string name = tray.busName(middle);
    expectIcon(host->ask("icon " + name, "icon " + name), name, 40, 44, memoryAgain);

    // Activate: a left click with the host's point; a point inside the picture is in its coordinates.
    std::vector<std::tuple<StatusItemID, StatusClick, Point>> clicks;
    tray.onClick = [&](StatusItemID item, const StatusClick& click, Point point) {
        clicks.emplace_back(item, click, point);
    };
    host->ask("activate " + tray.busName(right) + " 900 12", "activated");
    host->ask("activate " + tray.busName(left) + " 30 8", "activated");
    host->ask("activate " + tray.busName(left) + " -1 8", "activated");
    ASSERT_EQ(clicks.size(), 3u);
    EXPECT_EQ(clicks[0],
              std::tuple(right, (StatusClick{StatusClickButton::left, 0, false}), (Point{900, 12})));
    EXPECT_EQ(clicks[1], std::tuple(left, (StatusClick{StatusClickButton::left, 30, false}), (Point{30, 8})));
    EXPECT_EQ(std::get<1>(clicks[2]).x, 0);

    // Removed items leave the bus; the others stay.
    model.removeItem(left);
    tray.update(model);
    EXPECT_EQ(tray.exported(), (std::vector<StatusItemID>{right, middle}));
    EXPECT_EQ(tray.busName(left), "");
}

TEST_F(QtStatusNotifierItemsTests, PacedRegistrationsComeOneAtATimeEachAfterTheLastWasReadOrTwoSeconds) {
    ASSERT_EQ(host->ask("host", "host"), "host");
    QtStatusNotifierItems tray(address);
    ASSERT_TRUE(tray.isHosted());
    EXPECT_FALSE(tray.pacesRegistrations()) << "a host that is not Xfce's tray";
    tray.setPacesRegistrations(true);

    StatusBarModel model;
    std::vector<StatusItemID> items;
    for (int i = 0; i < 3; ++i) {
        items.push_back(model.createItem());
        show(model, items.back(), picture(20 + 4 * i, 0xff2060a0u, 0u));
    }
    tray.update(model);
    EXPECT_EQ(tray.exported(), items);
    ASSERT_EQ(host->waitFor("registered "), "registered " + tray.busName(items[0]));

    // Read: the next comes half a second later, not before.
    const auto read = std::chrono::steady_clock::now();
    ASSERT_FALSE(host->ask("props " + tray.busName(items[0]), "props").empty());
    tray.update(model);  // a pass meanwhile registers nothing ahead of its turn
    ASSERT_EQ(host->waitFor("registered "), "registered " + tray.busName(items[1]));
    const auto second = std::chrono::steady_clock::now();
    EXPECT_GE(second - read, 450ms);

    // Never read: the last comes once two seconds have passed (counted here from when the host
    // heard of the second, a little after the pause began; a coarse timer may end it 5 % early).
    ASSERT_EQ(host->waitFor("registered "), "registered " + tray.busName(items[2]));
    EXPECT_GE(std::chrono::steady_clock::now() - second, 1700ms);

    // Withdrawn before its turn, an item is never registered.
    const StatusItemID late = model.createItem();
    const StatusItemID later = model.createItem();
    show(model, late, picture(20, 0xff2060a0u, 0u));
    show(model, later, picture(20, 0xff2060a0u, 0u));
    tray.update(model);
    ASSERT_EQ(host->waitFor("registered "), "registered " + tray.busName(late));
    const std::string withdrawn = tray.busName(later);
    model.removeItem(later);
    tray.update(model);
    const auto end = std::chrono::steady_clock::now() + 2500ms;  // past the turn it would have had
    while (std::chrono::steady_clock::now() < end)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    std::vector<std::string> skipped;
    host->send("host");
    ASSERT_EQ(host->waitFor("host", &skipped), "host");
    for (const std::string& line : skipped)
        EXPECT_NE(line, "registered " + withdrawn);
}

TEST_F(QtStatusNotifierItemsTests, OffersThePictureAtEachPanelHeightDrawnAtThatScale) {
    ASSERT_EQ(host->ask("host", "host"), "host");
    QtStatusNotifierItems tray(address);
    ASSERT_TRUE(tray.isHosted());

    // A checkerboard of single device pixels: a picture scaled from another size would blur it.
    int painted = 0;
    const auto checkers = [&painted](std::uint32_t ink) {
        return [&painted, ink](double scale, Bitmap& image) {
            ++painted;
            image = *Bitmap::make(Size{11, 22}, scale);
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    image.pixels()[static_cast<std::size_t>(y * image.width() + x)] =
                        (x + y) % 2 == 0 ? ink : 0x00000000u;
            return true;
        };
    };
    StatusBarModel model;
    const StatusItemID item = model.createItem();
    show(model, item, picture(11, 0xff2060a0u, 0x00000000u));
    model.setLayerPainter(item, 0, checkers(0xff2060a0u));
    tray.update(model);
    const std::string name = tray.busName(item);
    ASSERT_EQ(host->waitFor("registered "), "registered " + name);

    // One picture per height, 11 pt wide at each scale, each the painter's own pixels.
    const auto expectSizes = [&](std::uint32_t ink) {
        host->send("icon " + name);
        for (const int height : QtStatusNotifierItems::pictureHeights) {
            const double scale = height / 22.0;
            Bitmap expected;
            checkers(ink)(scale, expected);
            expectIcon(host->waitFor("icon " + name), name, expected.width(), height, expected);
        }
    };
    expectSizes(0xff2060a0u);
    EXPECT_EQ(painted, 8);

    // A changed picture is drawn again at every height and signalled once; an unchanged pass asks
    // the painter for nothing.
    const int before = tray.signalsSent();
    show(model, item, picture(11, 0xffa06020u, 0x00000000u));
    model.setLayerPainter(item, 0, checkers(0xffa06020u));
    tray.update(model);
    tray.update(model);
    EXPECT_EQ(tray.signalsSent(), before + 1);
    EXPECT_EQ(host->waitFor("signal " + name), "signal " + name + " NewIcon");
    const int afterChange = painted;
    tray.update(model);
    EXPECT_EQ(painted, afterChange);
    expectSizes(0xffa06020u);
}

TEST_F(QtStatusNotifierItemsTests, TheMenuIsTheStatusItemMenuAndItsEntriesRun) {
    ASSERT_EQ(host->ask("host", "host"), "host");
    QtStatusNotifierItems tray(address);
    StatusBarModel model;
    const StatusItemID item = model.createItem();
    show(model, item, picture(20, 0xff000000u, 0u));
    VNActions actions;
    int settings = 0;
    int quits = 0;
    actions.openPreferences = [&](std::optional<ModuleKind> module) { settings += module ? 10 : 1; };
    actions.quit = [&] { ++quits; };
    const MenuModel menu = StatusItemMenu::make(ModuleKind::cpu, actions, nullptr);
    std::vector<StatusItemID> asked;
    tray.menuOf = [&](StatusItemID id) -> std::optional<MenuModel> {
        asked.push_back(id);
        return menu;
    };
    tray.update(model);
    const std::string name = tray.busName(item);
    ASSERT_EQ(host->waitFor("registered "), "registered " + name);

    host->send("menu " + name);
    std::vector<std::string> layout;
    ASSERT_EQ(host->waitFor("menu " + name + " end", &layout), "menu " + name + " end");
    std::vector<std::string> expected;
    int settingsID = 0, quitID = 0;
    for (std::size_t i = 0; i < menu.entries.size(); ++i) {
        if (const auto* entry = std::get_if<ClosureMenuItem>(&menu.entries[i])) {
            QString label = QString::fromStdString(entry->title).replace('_', QStringLiteral("__"));
            // The key equivalent as the shortcut the panel shows: Control and the key's name.
            const std::string shortcut = entry->keyEquivalent == ","   ? "Control+comma"
                                         : entry->keyEquivalent == "q" ? "Control+q"
                                                                       : "";
            EXPECT_EQ(entry->keyEquivalent.empty(), shortcut.empty()) << entry->keyEquivalent;
            expected.push_back("menu " + name + " " + label.toStdString() + "|standard|" +
                               (entry->isEnabled ? "True" : "False") + "|" + shortcut);
            if (entry->keyEquivalent == ",") settingsID = static_cast<int>(i) + 1;
            if (entry->keyEquivalent == "q") quitID = static_cast<int>(i) + 1;
        } else {
            expected.push_back("menu " + name + " |separator|True|");
        }
    }
    EXPECT_EQ(layout, expected);
    EXPECT_FALSE(asked.empty());
    EXPECT_EQ(asked.back(), item);

    ASSERT_NE(settingsID, 0);
    ASSERT_NE(quitID, 0);
    host->ask("click " + name + " " + std::to_string(settingsID), "clicked");
    host->ask("click " + name + " " + std::to_string(quitID), "clicked");
    host->ask("click " + name + " 999", "clicked");  // no such entry: nothing
    EXPECT_TRUE(pumpUntil([&] { return settings == 1 && quits == 1; }));
}

TEST_F(QtStatusNotifierItemsTests, ANewOrderIsRegisteredAnewWhereTheHostKeepsNoOrderOfItsOwn) {
    ASSERT_EQ(host->ask("host", "host"), "host");
    for (const bool paced : {false, true}) {
        SCOPED_TRACE(paced ? "a host that keeps its own order" : "a host that keeps none");
        QtStatusNotifierItems tray(address);
        tray.setPacesRegistrations(paced);
        StatusBarModel model;
        const StatusItemID cpu = model.createItem();
        const StatusItemID memory = model.createItem();
        show(model, cpu, picture(20, 0xff000000u, 0u));
        show(model, memory, picture(20, 0xff000000u, 0u));
        tray.update(model);
        ASSERT_EQ(host->waitFor("registered "), "registered " + tray.busName(cpu));
        ASSERT_EQ(host->waitFor("registered "), "registered " + tray.busName(memory));
        const std::string cpuName = tray.busName(cpu);

        // CPU moved to the left end: registered again after memory, or left where the host keeps it.
        model.dragItem(cpu, 1);
        model.endDrag(cpu);
        ASSERT_EQ(model.order(), (std::vector<StatusItemID>{memory, cpu}));
        tray.update(model);
        if (paced) {
            EXPECT_EQ(tray.busName(cpu), cpuName);
            EXPECT_EQ(tray.exported(), (std::vector<StatusItemID>{cpu, memory}));
            continue;
        }
        EXPECT_EQ(tray.exported(), (std::vector<StatusItemID>{memory, cpu}));
        EXPECT_EQ(host->waitFor("registered "), "registered " + tray.busName(memory));
        EXPECT_EQ(host->waitFor("registered "), "registered " + tray.busName(cpu));
        EXPECT_NE(tray.busName(cpu), cpuName);
    }
}

TEST_F(QtStatusNotifierItemsTests, AnItemOfSeveralModulesLeadsToEachOnesDropdownFromItsMenu) {
    ASSERT_EQ(host->ask("host", "host"), "host");
    QtStatusNotifierItems tray(address);
    StatusBarModel model;
    const StatusItemID item = model.createItem();
    show(model, item, picture(60, 0xff000000u, 0u));
    model.setAccessibilityChildren(item, {{"CPU & GPU, CPU 12 %, GPU 3 %", {0, 0, 20, 24}, {}},
                                          {"Memory, MEM 40 %", {20, 0, 20, 24}, {}},
                                          {"Sensors: CPU 48 °C", {40, 0, 20, 24}, {}}});
    tray.menuOf = [](StatusItemID) -> std::optional<MenuModel> {
        MenuModel own;
        own.entries.emplace_back(ClosureMenuItem("Quit", [] {}));
        return own;
    };
    std::vector<std::size_t> pressed;
    std::vector<Point> points;
    tray.onModulePress = [&](StatusItemID id, std::size_t module, Point point) {
        EXPECT_EQ(id, item);
        pressed.push_back(module);
        points.push_back(point);
    };
    tray.update(model);
    const std::string name = tray.busName(item);
    ASSERT_EQ(host->waitFor("registered "), "registered " + name);

    // The menu opens with the pointer on the item (the host's AboutToShow), and an entry is chosen
    // with the pointer on the entry: the dropdown hangs from the item's place.
    QCursor::setPos(140, 6);
    const bool pointerMoves = QCursor::pos() == QPoint(140, 6);
    host->send("menu " + name);
    std::vector<std::string> layout;
    ASSERT_EQ(host->waitFor("menu " + name + " end", &layout), "menu " + name + " end");
    const std::string entry = "menu " + name + " ";
    // Each module by its name alone: the entries stay as the figures change.
    EXPECT_EQ(layout,
              (std::vector<std::string>{entry + "CPU & GPU|standard|True|", entry + "Memory|standard|True|",
                                        entry + "Sensors|standard|True|", entry + "|separator|True|",
                                        entry + "Quit|standard|True|"}));
    // The modules' entries are 1000 on (the owner's keep 1 on).
    QCursor::setPos(180, 90);
    host->ask("click " + name + " 1002", "clicked");
    host->ask("click " + name + " 1001", "clicked");
    EXPECT_TRUE(pumpUntil([&] { return pressed.size() == 2; }));
    EXPECT_EQ(pressed, (std::vector<std::size_t>{2, 1}));
    if (pointerMoves) {
        EXPECT_EQ(points, (std::vector<Point>{{140, 6}, {140, 6}}));
    }
}

TEST_F(QtStatusNotifierItemsTests, TheMenuIsThereBeforeTheHostAsksAndEachChangeIsAnnounced) {
    ASSERT_EQ(host->ask("host", "host"), "host");
    QtStatusNotifierItems tray(address);
    StatusBarModel model;
    const StatusItemID item = model.createItem();
    show(model, item, picture(20, 0xff000000u, 0u));
    model.setAutosaveName(item, "cpu~");  // the twin name of an item being moved
    VNActions actions;
    ModuleKind module = ModuleKind::cpu;
    UpdatesViewModel updates;
    bool withUpdates = false;
    int asked = 0;
    tray.menuOf = [&](StatusItemID) -> std::optional<MenuModel> {
        ++asked;
        return StatusItemMenu::make(module, actions, withUpdates ? &updates : nullptr);
    };
    tray.update(model);
    // Built before the item is registered: a panel's first GetLayout (without AboutToShow) has it.
    EXPECT_EQ(asked, 1);
    const std::string name = tray.busName(item);
    ASSERT_EQ(host->waitFor("registered "), "registered " + name);
    const std::size_t entries = StatusItemMenu::make(module, actions, nullptr).entries.size();
    EXPECT_EQ(host->ask("layout " + name, "layout "), "layout " + name + " " + std::to_string(entries));
    // The panel knows the item by its stable name.
    EXPECT_EQ(
        host->ask("props " + name, "props").substr(0, ("props " + name + " SystemServices|cpu|cpu|").size()),
        "props " + name + " SystemServices|cpu|cpu|");

    // A changed menu is announced when the panel is about to show it (and its new layout served);
    // an unchanged one is not.
    withUpdates = true;
    host->send("menu " + name);
    std::vector<std::string> lines;
    ASSERT_EQ(host->waitFor("menu " + name + " end", &lines), "menu " + name + " end");
    // The signal may reach the host before or after its answers.
    const auto signalled = std::erase(lines, "signal " + name + " LayoutUpdated");
    if (signalled == 0) {
        EXPECT_EQ(host->waitFor("signal " + name), "signal " + name + " LayoutUpdated");
    }
    EXPECT_EQ(lines.size(), StatusItemMenu::make(module, actions, &updates).entries.size());
    const int before = tray.signalsSent();
    host->ask("menu " + name, "menu " + name + " end");
    EXPECT_EQ(tray.signalsSent(), before);
}

TEST_F(QtStatusNotifierItemsTests, XfcesTrayGetsSquareFiguresOrTheStripWhenItsBoxesAreTooSmall) {
    struct Case {
        int iconSize;
        std::optional<int> trayIconSize;
        int box;
        bool inTray;
        bool squareItems = true;
    };
    // The fake panel is 26 px across in one row; the tray's own icon size is 22 px unless set, and
    // 0 takes the panel's, which 0 fits to the row. The tray fits each picture into its box with
    // square items or without (a 30 pt picture would be drawn 22 px wide, its figures 5 px tall).
    for (const Case c : {Case{16, std::nullopt, 22, true}, Case{16, 0, 16, true}, Case{16, 24, 24, true},
                         Case{16, 10, 10, false}, Case{0, 0, 16, true},
                         Case{16, std::nullopt, 22, true, false}, Case{16, 10, 10, false, false}}) {
        SCOPED_TRACE(std::to_string(c.iconSize) + " px panel icons, " +
                     std::to_string(c.trayIconSize.value_or(-1)) + " px tray icons" +
                     (c.squareItems ? "" : ", no square items"));
        // A host standing for Xfce's panel with its tray of these icon sizes.
        QStringList arguments{fakeHost,
                              c.squareItems ? QStringLiteral("--xfce") : QStringLiteral("--xfce-not-square"),
                              QString::number(c.iconSize)};
        if (c.trayIconSize) arguments << QString::number(*c.trayIconSize);
        host.reset();
        host = std::make_unique<LineChild>(QStringLiteral("/usr/bin/python3"), arguments,
                                           QString::fromStdString(address));
        ASSERT_EQ(host->waitFor("ready"), "ready");
        ASSERT_EQ(host->ask("host", "host"), "host");
        QtStripHost strip({}, QtStripHost::Tray{address});
        ASSERT_TRUE(strip.tray()->isHosted());
        EXPECT_TRUE(strip.tray()->squeezes());
        EXPECT_EQ(strip.tray()->box(), c.box);
        EXPECT_EQ(strip.isInTray(), c.inTray);
        EXPECT_EQ(strip.window().isVisible(), !c.inTray);
        EXPECT_EQ(strip.trayRefusal().has_value(), !c.inTray);
        // The host going away ends the refusal, and the page hears it.
        std::vector<bool> heard;
        strip.onTrayRefusal = [&](const std::optional<std::string>& refusal) {
            heard.push_back(refusal.has_value());
        };
        const StatusItemID item = strip.createItem();
        show(strip, item, picture(30, 0xff0000ffu, 0u));
        strip.setFigure(item, "64\u202F%", "CPU");
        strip.commit();
        if (!c.inTray) {
            EXPECT_TRUE(strip.tray()->exported().empty());
            // The setting that brings them back: the tray's own icon size.
            EXPECT_EQ(strip.trayRemedy(),
                      (TrayPicture::TrayRemedy{TrayPicture::TrayRemedy::Setting::trayIconSize, 16}));
            // Below a dark panel, the strip is dark where it follows the panel.
            strip.tray()->setPanelBackground(qRgb(40, 40, 40));
            strip.setDark(false);
            strip.setFollowsPanel(true);
            EXPECT_TRUE(strip.bar().dark());
            strip.setFollowsPanel(false);
            EXPECT_FALSE(strip.bar().dark());
            ASSERT_EQ(host->ask("gone", "gone"), "gone");
            EXPECT_TRUE(pumpUntil([&] { return !heard.empty(); }));
            EXPECT_EQ(heard, std::vector<bool>{false});
            continue;
        }
        EXPECT_TRUE(heard.empty());
        const std::string name = strip.tray()->busName(item);
        ASSERT_EQ(host->waitFor("registered "), "registered " + name);
        // One square picture of the box's side, which the tray shows without scaling it. The host
        // tells every picture at once: its "pong" after the first comes after the last.
        // The item's signals of its first picture and texts may reach the host only now, on a busy
        // machine: they come between the lines and are no pictures.
        host->send("icon " + name);
        std::vector<std::string> lines{host->waitFor("icon " + name)};
        host->send("ping");
        ASSERT_EQ(host->waitFor("pong", &lines), "pong");
        std::vector<std::string> pictures;
        std::ranges::copy_if(lines, std::back_inserter(pictures),
                             [&](const std::string& line) { return line.starts_with("icon " + name + " "); });
        const std::string head =
            "icon " + name + " " + std::to_string(c.box) + " " + std::to_string(c.box) + " ";
        ASSERT_EQ(pictures.size(), 1u) << ::testing::PrintToString(lines).substr(0, 2000);
        EXPECT_EQ(pictures[0].substr(0, head.size()), head);
    }
}

TEST_F(QtStatusNotifierItemsTests, TheSettingThatBringsTheItemsBackFollowsThePanelsSettingsWhereTheBoxStays) {
    using Remedy = TrayPicture::TrayRemedy;
    using Setting = Remedy::Setting;
    // Xfce's panel of an 18 px row, its icons fitted to the row and its tray taking their size: boxes
    // of 12 px, which the row's size brings to a legible one.
    host.reset();
    host = std::make_unique<LineChild>(
        QStringLiteral("/usr/bin/python3"),
        QStringList{fakeHost, QStringLiteral("--xfce"), QStringLiteral("0"), QStringLiteral("0")},
        QString::fromStdString(address));
    ASSERT_EQ(host->waitFor("ready"), "ready");
    ASSERT_EQ(host->ask("xfconf-quiet /panels/panel-1/size uint 18", "xfconf-quiet"),
              "xfconf-quiet /panels/panel-1/size");
    ASSERT_EQ(host->ask("host", "host"), "host");
    QtStripHost strip({}, QtStripHost::Tray{address});
    ASSERT_TRUE(strip.tray()->isHosted());
    EXPECT_EQ(strip.tray()->box(), 12);
    EXPECT_EQ(strip.trayRemedy(), (Remedy{Setting::rowSize, 20}));
    std::vector<std::optional<std::string>> heard;
    strip.onTrayRefusal = [&](const std::optional<std::string>& refusal) { heard.push_back(refusal); };
    struct Step {
        const char* change;  // the panel's settings changed as the user does, told or not
        Remedy remedy;
        const char* says;  // in the refusal, where the advice changed
    };
    // The panel's icon size set to 12 px: the box stays 12 px, and the icon size is what keeps it so.
    // The tray's own icon size set to 12 px without a word from the settings daemon: read as the
    // Panel page is shown. The row set to 26 px: the box stays, and so does the advice.
    for (const Step& step :
         {Step{"xfconf /panels/panel-1/icon-size uint 12",
               {Setting::panelIconSize, 16},
               "a panel icon size of 16 px"},
          Step{"xfconf-quiet /plugins/plugin-6/icon-size int 12",
               {Setting::trayIconSize, 16},
               "a tray icon size of 16 px"},
          Step{"xfconf /panels/panel-1/size uint 26", {Setting::trayIconSize, 16}, nullptr}}) {
        SCOPED_TRACE(step.change);
        const std::size_t before = heard.size();
        const std::string command = step.change;
        const std::string verb = command.substr(0, command.find(' '));
        ASSERT_EQ(host->ask(command, verb), command.substr(0, command.find(' ', verb.size() + 1)));
        if (verb == "xfconf-quiet") {
            strip.readPanelSettings();
        } else if (step.says != nullptr) {
            // The settings daemon's word reaches the items after the host's answer.
            EXPECT_TRUE(pumpUntil([&] { return heard.size() > before; }));
        } else {
            ASSERT_EQ(host->ask("ping", "pong"), "pong");
        }
        EXPECT_EQ(strip.tray()->box(), 12);
        EXPECT_FALSE(strip.isInTray());
        EXPECT_EQ(strip.trayRemedy(), step.remedy);
        // The page hears each changed advice once.
        ASSERT_EQ(heard.size(), before + (step.says != nullptr ? 1 : 0));
        if (step.says != nullptr) {
            ASSERT_TRUE(heard.back().has_value());
            EXPECT_NE(heard.back()->find(step.says), std::string::npos) << *heard.back();
        }
    }
    EXPECT_EQ(heard.size(), 2u);
}

TEST_F(QtStatusNotifierItemsTests, TheStripTakesTheItemsWhileTheWatcherIsGoneAndGivesThemBack) {
    ASSERT_EQ(host->ask("host", "host"), "host");
    QtStripHost strip({}, QtStripHost::Tray{address});
    ASSERT_TRUE(strip.isInTray());
    EXPECT_FALSE(strip.window().isVisible());
    const StatusItemID first = strip.createItem();
    const StatusItemID second = strip.createItem();
    show(strip, first, picture(30, 0xff0000ffu, 0u));
    show(strip, second, picture(40, 0xffff0000u, 0u));
    std::vector<std::string> registered{host->waitFor("registered "), host->waitFor("registered ")};
    EXPECT_EQ(registered, (std::vector<std::string>{"registered " + strip.tray()->busName(first),
                                                    "registered " + strip.tray()->busName(second)}));

    // Activate: the item's click, and its frame hangs below the host's point.
    std::vector<StatusClick> clicks;
    strip.setClickHandler(first, [&](const StatusClick& click) { clicks.push_back(click); });
    EXPECT_EQ(strip.screenFrame(first), std::nullopt);
    host->ask("activate " + strip.tray()->busName(first) + " 300 10", "activated");
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0].button, StatusClickButton::left);
    // The item's box (a bar's height where the host tells none) centred on the point.
    EXPECT_EQ(strip.screenFrame(first), (Rect{289, 10, 22, 0}));

    // The watcher goes (a panel restart): the strip shows the same items in the same order.
    const std::vector<StatusItemID> order = strip.bar().order();
    ASSERT_EQ(host->ask("gone", "gone"), "gone");
    ASSERT_TRUE(pumpUntil([&] { return !strip.isInTray(); }));
    EXPECT_TRUE(strip.window().isVisible());
    EXPECT_EQ(strip.bar().order(), order);
    ASSERT_TRUE(strip.screenFrame(first).has_value());
    EXPECT_EQ(strip.screenFrame(first)->width, 30 * strip.scale());
    EXPECT_TRUE(strip.tray()->exported().empty());

    // It comes back with its host: the items leave the strip and register again, in order.
    ASSERT_EQ(host->ask("back", "back"), "back");
    ASSERT_TRUE(pumpUntil([&] { return strip.isInTray(); }));
    EXPECT_FALSE(strip.window().isVisible());
    registered = {host->waitFor("registered "), host->waitFor("registered ")};
    EXPECT_EQ(registered, (std::vector<std::string>{"registered " + strip.tray()->busName(first),
                                                    "registered " + strip.tray()->busName(second)}));
    const std::string name = strip.tray()->busName(first);
    expectIcon(host->ask("icon " + name, "icon " + name), name, 60, 44, picture(30, 0xff0000ffu, 0u));
}

}  // namespace qt_status_notifier_items_real_time_tests
}  // namespace varnel
