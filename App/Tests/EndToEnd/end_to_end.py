#!/usr/bin/python3
"""End-to-end scenarios of the real VarnelZuvuz, each on its own X display, bus and HOME.

Usage: end_to_end.py PROGRAM ARTIFACTS SCENARIO...
       end_to_end.py --list

Each scenario keeps its screenshots (and the program's standard error) in ARTIFACTS/<scenario>/ for a
reviewer. Exits 0 when every named scenario passed, 1 when one failed, 77 when the tools are missing
(CTest counts that as skipped).
"""

import base64
import concurrent.futures
import datetime
import fcntl
import json
import operator
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import helper_services  # noqa: E402
import varnel_driver as driver  # noqa: E402
from varnel_driver import DriverError, Session, settle, wait_until  # noqa: E402

SCREEN = (1440, 900)
SCENARIOS = {}


def scenario(function):
    SCENARIOS[function.__name__] = function
    return function


def uses_helpers(function):
    """Marks a scenario that runs the privileged helpers: it runs as root in a mount namespace of its
    own, with a private /run (see helper_services)."""
    function.uses_helpers = True
    return function


def mounts_file_systems(function):
    """Marks a scenario that mounts file systems of its own: it runs as root in a mount namespace of
    its own, like the helpers' scenarios, where its mounts go with it."""
    function.mounts_file_systems = True
    return function


def check(condition, message):
    if not condition:
        raise DriverError(message)


def show_top_processes(session, popover):
    """Clicks the dropdown's "Show Top Processes" (the lowest line drawn in the link colour, which the
    wheel brings into view first) until the line has gone (the list took its place), and answers the
    window after the click: a dropdown still growing with late figures can move the line between the
    picture read and the click."""
    for _ in range(3):
        popover = session.popover()
        session.scroll(popover.x + popover.width // 2, popover.y + popover.height // 2, 40)
        # The link line's place stands still once the content does (figures change all along).
        popover, _ = session.picture_at_rest(session.popover, 10, looks=3, message="the dropdown still after the wheel",
                                             reading=lambda picture: link_line_rows(picture, popover.width))
        rows = link_rows(session, popover)
        check(rows, "no link-coloured line in the dropdown")
        session.click(popover.x + 60, popover.y + rows[-1])
        # Gone from the text's columns (the rows of the list that takes its place show their icons
        # at x 24 to 40, some of them in strong colours).
        try:
            wait_until(lambda: (w := session.popover()) is not None and rows[-1] not in link_rows(session, w, 48),
                       10, 0.3, f"the link line at y {rows[-1]} to go after a click on it")
            return popover
        except DriverError:
            continue
    raise DriverError("three clicks on the dropdown's \"Show Top Processes\" left it in place")


def link_rows(session, popover, x0=0):
    """The rows of the dropdown's picture drawn in the link colour between x `x0` and its middle."""
    return link_line_rows(session.capture(popover), popover.width, x0)


def link_line_rows(picture, width, x0=0):
    return picture.rows_where(driver.is_link_colour, x0, width // 2)


# Painting.


def pooled_threads(session):
    """The names of the program's threads that Qt's thread pool started."""
    names = []
    for task in os.listdir(f"/proc/{session.app.pid}/task"):
        try:
            with open(f"/proc/{session.app.pid}/task/{task}/comm") as f:
                names.append(f.read().strip())
        except FileNotFoundError:
            continue
    return [name for name in names if "pooled" in name.lower()]


@scenario
def OpenDropdownPaintsWithoutPooledThreads(program, artifacts):
    """While a dropdown opens, stays open and refreshes, with no compositing manager (what lay under
    the window is drawn around its arrow), its painting starts none of Qt's pooled threads: the CPU
    dropdown's cards and rings, the weather dropdown's scaled symbols (its sample forecast)."""
    for module in ("cpu", "weather"):
        arguments = ["-modules", "cpu,memory,network,weather", "-openPopover", module]
        with Session(program, arguments, artifacts=artifacts, screen=SCREEN) as session:
            wait_until(lambda: f"-openPopover {module}: opened" in session.stderr_text(), 60, 0.5,
                       f"the {module} dropdown to open")
            settle(7)  # three passes at the dropdown's 2-s interval
            session.screenshot(module, session.popover())
            check(not pooled_threads(session), f"pooled threads with the {module} dropdown open: {pooled_threads(session)}")


# Sizes.


@scenario
def DropdownGrowsWithItsContentAndStaysOnScreen(program, artifacts):
    """Rows that appear after opening grow the window up to its limit; past it the content scrolls,
    the wheel reaches its end, and the window never reaches below the screen."""
    with Session(program, artifacts=artifacts, screen=SCREEN) as session:
        session.open_popover("memory")
        opened = dropdown_at_rest(session)
        session.screenshot("memory-opened")
        show_top_processes(session, opened)
        grown = wait_until(lambda: (w := session.popover()) and w.height > opened.height + 40 and w, 30, 0.3,
                           "the memory dropdown to grow with its process list")
        grown = session.popover_at_rest()
        check(grown is not None, "the memory dropdown closed as it grew")
        session.screenshot("memory-processes")
        check(grown.bottom <= SCREEN[1], f"the memory dropdown ends at y {grown.bottom}, below the screen")
        session.close_popover()

        session.open_popover("cpu")
        popover = show_top_processes(session, session.popover_at_rest())
        # The list takes its rows as the processes are read: the dropdown grows to its limit first.
        popover = session.popover_at_rest(30)
        session.scroll(popover.x + popover.width // 2, popover.y + popover.height // 2, 60)
        popover, _ = session.picture_at_rest(session.popover, looks=3, message="the CPU dropdown still at its end",
                                             reading=card_bands)
        image = session.screenshot("cpu-processes-end")
        check(popover.bottom <= SCREEN[1], f"the CPU dropdown ends at y {popover.bottom}, below the screen "
                                           f"({popover.height} px tall at y {popover.y})")
        # At the end of the content the footer's line sits at the bottom: something is drawn in the
        # last 50 px above the window's rounded lower edge.
        footer = image.crop(popover.x + 10, popover.bottom - 50, popover.width - 40, 40)
        background = footer.pixel(1, 1)
        check(any(driver.colour_distance(footer.pixel(x, y), background) > 60
                  for y in range(footer.height) for x in range(footer.width)),
              "nothing drawn at the bottom of the CPU dropdown scrolled to its end (an empty band)")
        # Where the content scrolled (its cards moved under the wheel) a thumb along the right edge
        # shows that there is more: at the end it stands low, scrolled back up it stands high.
        end = image.crop(popover.x, popover.y, popover.width, popover.height)
        session.scroll(popover.x + popover.width // 2, popover.y + popover.height // 2, -60)
        session.picture_at_rest(session.popover, looks=3, message="the CPU dropdown still at its top",
                                reading=card_bands)
        top = session.screenshot("cpu-processes-top", popover)
        if card_bands(top) != card_bands(end):
            thumbs = [scroll_thumb(picture) for picture in (top, end)]
            check(all(thumbs), f"no scroll thumb along the CPU dropdown's right edge: {thumbs}")
            check(thumbs[0][0] < thumbs[1][0], f"the scroll thumb did not move with the content: {thumbs}")


def scroll_thumb(image):
    """The rows (top, bottom) of a scroll thumb along a dropdown picture's right edge, in the 12 px
    inside its outline, unlike the dropdown's background at x 5; none without one."""
    rows = [y for y in range(16, image.height - 16)
            if any(driver.colour_distance(image.pixel(x, y), image.pixel(5, y)) > 30
                   for x in range(image.width - 14, image.width - 3))]
    return (rows[0], rows[-1]) if len(rows) >= 20 else None


def card_bands(image):
    """The cards down a dropdown's picture: runs of rows (top, bottom) where the column at x 16 has
    a card's background, unlike the dropdown's own beside it at x 5."""
    runs = []
    for y in range(16, image.height - 16):
        if driver.colour_distance(image.pixel(16, y), image.pixel(5, y)) > 4:
            if runs and y == runs[-1][1] + 1:
                runs[-1] = (runs[-1][0], y)
            else:
                runs.append((y, y))
    return [run for run in runs if run[1] - run[0] >= 8]


@scenario
def DropdownsOpenInTheShapeTheyKeep(program, artifacts):
    """Each dropdown is mapped with its cards laid out as they stay: the size it is mapped with is the
    only one it has, and its first picture shows the cards where they are a second later.

    A dropdown shows at once with the figures the program holds; at its first opening a list it reads
    only while open (a module's processes on a busy machine) may come after it showed. Such an opening
    is tried again (the figures read stay in the model); a layout that settles only after mapping
    moves at every opening."""
    enabled = ("cpu", "memory", "network", "disks", "sensors")
    preferences = driver.preferences_document(enabled=enabled)
    with Session(program, artifacts=artifacts, screen=SCREEN, preferences=preferences) as session:
        for module in enabled:
            faults = []
            for attempt in range(3):
                fault = open_in_kept_shape(session, module, artifacts)
                session.close_popover()
                if fault is None:
                    break
                faults.append(fault)
            check(len(faults) < 3, f"at each of 3 openings {'; '.join(faults)}")


def open_in_kept_shape(session, module, artifacts):
    """Opens the module's dropdown; what changed after it was mapped, or None."""
    centre = session.item_center(module)
    events = session.watch_windows()
    try:
        session.click(*centre)
        popover = wait_until(session.popover, 30, 0.05, f"the {module} dropdown")
        # Its first picture is the first the program drew.
        first = session.drawn(popover)
        first.save_png(os.path.join(artifacts, f"{module}-first.png"))
        settle(1)
        later = session.screenshot(f"{module}-later", session.popover())
        shapes = events.shapes_while_mapped(popover.id)
    finally:
        events.stop()
    if len(shapes) != 1:
        return f"the {module} dropdown was mapped as {shapes[0]} and then took {shapes[1:]}"
    if card_bands(first) != card_bands(later):
        return f"the {module} dropdown's cards moved after it showed: {card_bands(first)} then {card_bands(later)}"
    return None


# Process lists.


def lines_in(image, x0, x1, y0, y1, threshold=170):
    """Runs of rows in [y0, y1) holding ink (darker than `threshold`) between columns x0 and x1."""
    runs = []
    y0, y1 = max(y0, 0), min(y1, image.height)
    image.require(x0, y0, x1, y1)
    part = image.crop(x0, y0, x1 - x0, y1 - y0)
    for y in (y0 + row for row in part.mask(lambda r, g, b: max(r, g, b) < threshold).rows()):
        if runs and y <= runs[-1][1] + 1:
            runs[-1] = (runs[-1][0], y)
        else:
            runs.append((y, y))
    return [run for run in runs if run[1] - run[0] >= 4]


@scenario
def DisksProcessRowsCarryTheirIcons(program, artifacts):
    """The disks dropdown's process rows show each process's icon (or the placeholder), as the other
    lists do."""
    preferences = driver.preferences_document(enabled=("cpu", "disks"))
    # Four processes of the test's own that write and flush all along, so the list fills on an idle
    # machine too.
    writer = ("import os, sys, time\n"
              "path = sys.argv[1]\n"
              "while True:\n"
              "    with open(path, 'wb') as f:\n"
              "        f.write(os.urandom(1 << 20)); f.flush(); os.fsync(f.fileno())\n"
              "    time.sleep(0.2)\n")
    writers = [subprocess.Popen(["/usr/bin/python3", "-c", writer, os.path.join(artifacts, f"written-{i}")])
               for i in range(4)]
    try:
        with Session(program, artifacts=artifacts, screen=SCREEN, preferences=preferences) as session:
            disks_process_rows(session, artifacts)
    finally:
        for process in writers:
            process.kill()
            process.wait()
        for i in range(4):
            path = os.path.join(artifacts, f"written-{i}")
            if os.path.exists(path):
                os.remove(path)


def disks_process_rows(session, artifacts):
    """Opens the disks dropdown, shows its process list and checks the rows' icons."""
    session.open_popover("disks")
    show_top_processes(session, session.popover_at_rest())

    def listed():
        """The lines of the rows above the footer once the list filled: names from x 48."""
        popover = session.popover()
        session.scroll(popover.x + popover.width // 2, popover.y + popover.height // 2, 30)
        popover, image = session.picture_at_rest(session.popover, message="the disks dropdown still after the wheel",
                                                 reading=card_bands)
        names = lines_in(image, 48, 140, popover.height - 260, popover.height - 50)
        return len(names) >= 4 and (image, names)

    image, names = wait_until(listed, 40, 0.5, "the disks' process list to fill")
    image.save_png(os.path.join(artifacts, "disks-processes.png"))
    # Icons at x 24 to 40.
    with_icons = [line for line in names if lines_in(image, 25, 39, line[0], line[1] + 1)]
    check(len(with_icons) >= len(names) - 1,
          f"{len(names) - len(with_icons)} of {len(names)} process lines have no icon")


# Appearance.

# The dropdown's background token and the strip's bar colour, light and dark.
POPOVER_BACKGROUND = {"light": (0xF4, 0xF4, 0xF6), "dark": (0x1F, 0x1F, 0x21)}
BAR = {"light": (0xEC, 0xEC, 0xEE), "dark": (0x2B, 0x2B, 0x2E)}
DROPDOWNS = ("cpu", "memory", "network", "disks", "sensors")


def check_strip(session, look):
    """The strip is one colour, the bar colour of `look`, from its left end to the first item (no box
    of another colour behind the items), once it has drawn (a strip just mapped shows the screen's
    black until its first frame)."""
    wrong = []

    def one_colour():
        strip = session.strip()
        image = session.capture()
        first = min(left for left, _ in session.status_items().values())
        wrong[:] = [(x, pixel) for x in (2, strip.width // 2, first - 12, first - 2)
                    if driver.colour_distance(pixel := image.pixel(x, strip.y + 2), BAR[look]) > 2]
        return not wrong

    wait_until(one_colour, 20, 0.3, f"the strip in the {look} bar colour", lambda: f"(x, pixel) {wrong}")


def check_dropdowns(session, look):
    """Each dropdown's background (beside its cards) is the dropdown token of `look`; a screenshot of each."""
    for module in DROPDOWNS:
        session.drawn(session.open_popover(module))
        popover = session.popover_at_rest()
        check(popover is not None, f"the {module} dropdown closed as it opened")
        seen = []

        def background():
            seen[:] = [session.pixel(popover.x + 4, popover.y + popover.height // 2)]
            return driver.colour_distance(seen[0], POPOVER_BACKGROUND[look]) <= 2

        wait_until(background, 20, 0.2, f"the {module} dropdown's background in the {look} token "
                   f"{POPOVER_BACKGROUND[look]}", lambda: f"its pixel at x 4 is {seen}")
        session.screenshot(f"{module}-{look}", popover)
        session.close_popover()


def is_dark(pixel):
    return max(pixel) < 0x40


@scenario
def AppearanceFollowsTheDesktopLive(program, artifacts):
    """With "System", the portal's color-scheme decides; every window follows it in one palette, the
    strip and the settings window at once when the portal changes."""
    preferences = driver.preferences_document(enabled=("cpu", "memory", "network", "disks", "sensors"))
    with Session(program, artifacts=artifacts, screen=SCREEN, portal_scheme=1, preferences=preferences) as session:
        wait_until(lambda: session.status_items().keys() >= set(DROPDOWNS), 60, 0.5, "every status item")
        check_strip(session, "dark")
        session.screenshot("strip-dark", session.strip())
        check_dropdowns(session, "dark")

        popover = session.open_popover("cpu")
        session.click_footer_settings(popover)
        session.wait_for(predicate=driver.is_settings_window, timeout=30, message="the settings window")
        settings, _ = session.picture_at_rest(session.settings_window, 30,
                                              message="the settings window drawn and still")
        image = session.screenshot("settings-dark", settings)
        check(is_dark(image.pixel(6, settings.height - 6)), f"settings background {image.pixel(6, settings.height - 6)}")

        session.set_portal_scheme(0)
        wait_until(lambda: not is_dark(session.pixel(2, 2)), 20, 0.3, "the strip to turn light")
        check_strip(session, "light")
        settings = session.settings_window()
        wait_until(lambda: not is_dark(session.pixel(settings.x + 6, settings.bottom - 6)), 20, 0.3,
                   "the settings window to turn light")
        session.screenshot("settings-light", settings)
        session.wait_focused(settings, "the settings window")
        session.key("ctrl+w")
        session.wait_gone(predicate=lambda w: w.id == settings.id, message="the settings window closed by Ctrl+W")
        check_dropdowns(session, "light")


# Sensors.

FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "Platform", "Linux",
                        "Tests", "Fixtures")


def sensors_session(program, artifacts, **options):
    """A session whose sensors are read from a captured laptop's /sys, with the sensors item shown."""
    preferences = driver.preferences_document(enabled=("cpu", "sensors"))
    root = os.path.abspath(os.path.join(FIXTURES, "sensors-intel-laptop"))
    return Session(program, artifacts=artifacts, screen=SCREEN, preferences=preferences,
                   environment={"VARNEL_SENSORS_ROOT": root}, **options)


@scenario
def SensorsDropdownWithoutSensorsKeepsItsSize(program, artifacts):
    """On a machine without sensors, counters or GPU figures (an empty system tree), the sensors
    dropdown opened as soon as its item shows maps in the size it keeps: its notices are known when it
    opens, none arrives later to push the rest down under the pointer."""
    empty = tempfile.mkdtemp(prefix="varnel-e2e-no-sensors-")
    try:
        preferences = driver.preferences_document(enabled=("cpu", "sensors"))
        with Session(program, artifacts=artifacts, screen=SCREEN, preferences=preferences,
                     environment={"VARNEL_SENSORS_ROOT": empty}) as session:
            popover = session.open_popover("sensors")
            session.drawn(popover)
            session.screenshot("mapped", popover)
            settle(6)
            later = session.popover()
            check(later is not None, "the dropdown closed by itself")
            session.screenshot("six-seconds-later", later)
            check((later.width, later.height) == (popover.width, popover.height),
                  f"mapped at {popover.width}x{popover.height}, {later.width}x{later.height} 6 s later")
    finally:
        shutil.rmtree(empty, ignore_errors=True)


@scenario
def SensorPanelStaysWhileThePointerMovesIntoIt(program, artifacts):
    """Hovering a sensor row opens its history panel beside the dropdown; moving the pointer from the
    row into the panel keeps it open (the close waits 0.25 s on the main executor)."""
    with sensors_session(program, artifacts) as session:
        session.open_popover("sensors")
        popover = dropdown_still(session)
        # The first row of the "Temperature" card.
        row = (popover.x + 100, popover.y + 199)
        session.hover(row[0] - 20, row[1])
        session.hover(*row)
        panel = wait_until(session.side_panel, 20, 0.1, "the sensor's history panel")
        session.drawn(panel)
        session.screenshot("panel-opened")
        check("_NET_WM_WINDOW_TYPE_UTILITY" in panel.types and "_NET_WM_STATE_SKIP_TASKBAR" in panel.states,
              f"side panel types {panel.types} states {panel.states}")
        target = (panel.x + panel.width // 2, panel.y + min(panel.height // 2, 100))
        for step in range(1, 5):
            session.hover(row[0] + (target[0] - row[0]) * step / 4, row[1] + (target[1] - row[1]) * step / 4)
        settle(1.5)
        session.screenshot("pointer-in-panel")
        check(session.side_panel() is not None, "the history panel closed while the pointer moved into it")
        # Off to the desktop, clear of both windows whatever height the dropdown took (a fixed point
        # low on the screen can be one of its rows) and wherever the screen's edge pushed them.
        popover = session.popover()
        session.hover(*point_clear_of(popover, panel))
        wait_until(lambda: session.side_panel() is None, 20, 0.2, "the panel to close after the pointer left",
                   lambda: f"pointer {session.x('xdotool', 'getmouselocation').strip()}, "
                           f"dropdown {session.popover()}, panel {session.side_panel()}")


def point_clear_of(*windows):
    """A point of the screen outside every one of `windows`: beside them on either side at the
    first one's height, else below or above them all."""
    def outside(x, y):
        return all(not (w.x - 10 <= x <= w.right + 10 and w.y - 10 <= y <= w.bottom + 10) for w in windows)

    left = min(w.x for w in windows) - 60
    right = max(w.right for w in windows) + 60
    below = max(w.bottom for w in windows) + 40
    above = min(w.y for w in windows) - 40
    y = windows[0].y + 40
    for x, py in ((right, y), (left, y), (windows[0].x, below), (windows[0].x, above)):
        if 5 <= x <= SCREEN[0] - 5 and 5 <= py <= SCREEN[1] - 5 and outside(x, py):
            return x, py
    check(False, f"no point of the screen is clear of {windows}")


def slider_fill(r, g, b):
    """The fixed-speed slider's coral fill."""
    return r > 170 and g < 130 and b < 160


def fill_end(image):
    """The last column of the fixed-speed slider's fill in `image` (the dropdown), on its middle row;
    none without a fill."""
    rows = image.rows_where(slider_fill, 0, image.width, minimum=10)
    if not rows:
        return None
    y = rows[len(rows) // 2]
    return max((x for x in range(image.width) if slider_fill(*image.pixel(x, y))), default=None)


def click_slider_end(session, popover, image):
    """Clicks the trailing end of the first fan's fixed-speed slider, found in `image` (the dropdown):
    past the coral fill's end and the white knob (14 px) lies the rest of the grey track, and the
    strip reaches 7 px past its end, where the pointer stands for the highest speed."""
    rows = image.rows_where(slider_fill, 0, popover.width, minimum=10)
    check(rows, "no slider fill under the first fan")
    y = rows[len(rows) // 2]
    x = max(x for x in range(popover.width) if slider_fill(*image.pixel(x, y))) + 16
    while x + 1 < popover.width and min(image.pixel(x + 1, y)) < 245:
        x += 1
    session.click(popover.x + x + 4, popover.y + y)


def mapped(session, window):
    """Whether `window` (found before) is still mapped: one quick look, for checks at a moment."""
    return session.viewable(window)


def ways_to_the_panel(row, popover, panel):
    """Three ways a hand takes from a point of a row to the panel beside the dropdown: straight
    across; out of the row into the dropdown's padding and on at a slant to the panel's foot; down
    the padding first and then across. Each ends inside the panel; the last two are long enough to
    outlast the close's pause of 0.25 s at 300 px/s."""
    side = -1 if panel.x < popover.x else 1
    edge = popover.x + 6 if side < 0 else popover.right - 6
    inside = panel.right - 40 if side < 0 else panel.x + 40
    low = panel.y + panel.height * 3 // 4
    return {"straight": [row, (inside, row[1])],
            "slant": [row, (edge, row[1] + 8), (inside, panel.bottom - 15)],
            "bent": [row, (edge, row[1] + 8), (edge, low), (inside, low)]}


@scenario
def SensorPanelWaitsForThePointerOnItsWay(program, artifacts):
    """The history panel of a hovered sensor row is open when the pointer arrives in it, moved as a
    hand moves it (a motion event every 8 ms) at 300 and 1,500 px/s along three ways from the row,
    every time; the pointer going off elsewhere from the row closes it."""
    with sensors_session(program, artifacts) as session:
        session.open_popover("sensors")
        popover = dropdown_still(session)
        # The first row of the "Temperature" card, near its start.
        row = (popover.x + 60, popover.y + 199)
        session.hover(row[0] + 20, row[1])
        session.hover(*row)
        wait_until(session.side_panel, 20, 0.1, "the sensor's history panel")
        # The panel's chart follows the sensor live, so only its place is to hold still, once drawn.
        panel, _ = session.picture_at_rest(session.side_panel, reading=lambda picture: len(set(picture.words())) > 1,
                                           message="the history panel drawn in its place")
        session.screenshot("panel-beside-the-row")
        arrivals = []
        for speed in (300, 1500):
            for name, path in ways_to_the_panel(row, popover, panel).items():
                for attempt in range(2):
                    seconds = session.glide(path, speed)
                    arrived = mapped(session, panel)
                    if attempt == 0:
                        session.screenshot(f"arrived-{name}-{speed}")
                    # Past the close's pause, the pointer in the panel keeps it.
                    settle(0.4)
                    arrivals.append((name, speed, round(seconds, 2), arrived, mapped(session, panel)))
                    # Back on the row, the panel of the same row stays where it is.
                    session.hover(*row)
                    wait_until(lambda: session.side_panel() is not None, 20, 0.1, "the panel again")
                    panel = session.side_panel()
        missed = [a for a in arrivals if not (a[3] and a[4])]
        check(not missed, f"the panel was gone on arrival (way, px/s, s, open on arrival, open after): {missed}")
        # From the row up to the strip and off to the right of the dropdown: it closes.
        for name, target in (("strip", (row[0], popover.y - 20)), ("right", (popover.right + 40, row[1] + 60))):
            session.glide([row, target], 300)
            wait_until(lambda: session.side_panel() is None, 20, 0.1, f"the panel to close, pointer gone {name}")
            session.screenshot(f"pointer-gone-{name}")
            session.hover(*row)
            wait_until(session.side_panel, 20, 0.1, "the panel again")


def found_at(image, template, x):
    """The top rows of `image` where `template` stands at column `x` (a mean difference under 6 per
    channel), top down; runs of neighbouring rows count once."""
    tops = []
    for y in range(image.height - template.height + 1):
        if tops and y - tops[-1] <= 2:
            continue
        part = image.crop(x, y, template.width, template.height).pixels
        against = template.pixels[:len(part)]
        # The sums' difference is at most the sum of the differences: most rows are ruled out by it.
        if abs(sum(part) - sum(against)) >= 6 * len(part):
            continue
        if sum(map(abs, map(operator.sub, part, against))) < 6 * len(part):
            tops.append(y)
    return tops


def card_tops(session, titles):
    """The top of each title's card in the open dropdown, by where its title line is drawn."""
    popover = session.popover()
    image = session.capture(popover)
    tops = {}
    for name, template in titles.items():
        found = found_at(image, template, 20)
        check(len(found) == 1, f"the {name} title found at {found}")
        tops[name] = found[0]
    return tops


def card_tops_when(session, titles, test, what):
    """`card_tops` once they pass `test`: a card dropped or moved by a menu takes its place in the
    program's next frames, after the input that moved it."""
    seen = [None]

    def placed():
        try:
            seen[0] = card_tops(session, titles)
        except DriverError as error:  # a title crossed by a card on its way
            seen[0] = str(error)
            return None
        return test(seen[0]) and seen[0]

    return wait_until(placed, 20, 0.3, f"the dropdown's cards in place: {what}", lambda: f"last seen {seen[0]}")


def dropdown_still(session, what="the dropdown"):
    """The open dropdown once its frame and its picture stand still: its cards laid out where a
    pointer aimed from a picture of it finds them."""
    popover = session.popover_at_rest(30)
    check(popover is not None, f"{what} closed as it opened")
    session.drawn(popover)
    return session.picture_at_rest(session.popover, 30, message=f"{what} drawn and still", reading=card_bands)[0]


@scenario
def CardDragLogsItsFrames(program, artifacts):
    """A card dragged 300 px down under the pointer moves with it, and the program logs how long each
    of the dropdown's frames took (VARNEL_FRAME_LOG) to `frames.txt` in the artifacts, a line
    "frame <microseconds>" per frame; Benchmarks/drag-frames holds those times to their goal."""
    log = os.path.join(artifacts, "frames.txt")
    session = sensors_session(program, artifacts)
    session.environment["VARNEL_FRAME_LOG"] = log
    with session:
        session.open_popover("sensors")
        popover = dropdown_still(session)
        image = session.screenshot("before-drag", popover)
        titles = {"Temperature": image.crop(20, 165, 90, 15), "Power": image.crop(20, 309, 90, 15)}
        before = card_tops(session, titles)
        title = (popover.x + 160, popover.y + before["Temperature"] + 7)
        open(log, "w").close()  # the program appends: only the drag's frames from here
        session.drag(title, (title[0], title[1] + 300), steps=30, pause=0.02)
        card_tops_when(session, titles, lambda tops: tops["Power"] < tops["Temperature"], "Power above Temperature")
        session.screenshot("after-drag", session.popover())
        with open(log) as f:
            lines = f.read().splitlines()
        check(len(lines) >= 10, f"{len(lines)} frames logged during a drag of 30 steps")
        check(all(line.startswith("frame ") and int(line.split()[1]) > 0 for line in lines),
              f"frame log lines {lines[:5]}")


@scenario
def SensorsCardDraggedBelowAnotherStaysThereAfterARestart(program, artifacts):
    """The "Temperature" card dragged below the "Power" card moves there, its order is stored in the
    sensors settings, and after a restart the dropdown shows it there again."""
    with sensors_session(program, artifacts) as session:
        session.open_popover("sensors")
        popover = dropdown_still(session)
        image = session.screenshot("before-drag", popover)
        # The title lines of the "Temperature" and "Power" cards (text only: no figures in them).
        titles = {"Temperature": image.crop(20, 165, 90, 15), "Power": image.crop(20, 309, 90, 15)}
        before = card_tops(session, titles)
        check(before["Temperature"] < before["Power"], f"default order on screen {before}")
        title = (popover.x + 160, popover.y + before["Temperature"] + 7)
        session.drag(title, (title[0], title[1] + 170))
        wait_until(lambda: module_settings(session, "sensors").get("cardOrder"), 20, 0.3, "a stored card order")
        order = module_settings(session, "sensors")["cardOrder"]
        check("sensors.temperatures" in order and "sensors.power" in order
              and order.index("sensors.power") < order.index("sensors.temperatures"),
              f"stored card order {order}")
        after = card_tops_when(session, titles, lambda tops: tops["Power"] < tops["Temperature"],
                               "Power above Temperature")
        session.screenshot("after-drag", session.popover())

        session.restart()
        session.open_popover("sensors")
        popover = dropdown_still(session)
        session.screenshot("after-restart", popover)
        restarted = card_tops(session, titles)
        check(restarted == after, f"order on screen after the restart {restarted}, before it {after}")
        check(module_settings(session, "sensors")["cardOrder"] == order, "the stored order changed on restart")

        # The card menu's "Move Up" (its first line) takes the card back above "Power": the default
        # order, stored as the empty list.
        popover = session.popover()
        session.right_click(popover.x + 160, popover.y + restarted["Temperature"] + 7)
        menu = session.wait_for_menu("the card menu")
        session.screenshot("card-menu")
        lines = text_lines(session.capture(menu))
        check(len(lines) == 3, f"card menu lines {lines}")
        session.click(menu.x + 40, menu.y + (lines[0][0] + lines[0][1]) // 2)
        wait_until(lambda: module_settings(session, "sensors").get("cardOrder") == [], 20, 0.3,
                   "the default order stored")
        card_tops_when(session, titles, lambda tops: tops == before, f"the cards where they were at first {before}")
        session.screenshot("after-move-up", session.popover())


# Fan control.

def mode_chips(image):
    """Rows across the mode menu chips of the sensors dropdown's picture, top down, as (x0, x1, y): runs
    of 40 to 80 columns of the chip's light grey fill between the card's white (the chip's title
    splits one chip's rows in two groups)."""
    def grey(*pixel):
        return max(pixel) - min(pixel) < 5 and 234 <= pixel[0] <= 242
    greys = image.mask(grey).bits
    chips = []
    for y in range(image.height):
        row = greys[y * image.width:(y + 1) * image.width]
        x = row.find(1)
        while x >= 0:
            start = x
            x = row.find(0, start)
            x = image.width if x < 0 else x
            bounded = start > 0 and x < image.width and min(image.pixel(start - 1, y)) >= 245 \
                and min(image.pixel(x, y)) >= 245
            if 40 <= x - start <= 80 and bounded and not any(abs(y - c[2]) < 12 for c in chips):
                chips.append((start, x, y))
            x = row.find(1, x)
    return chips


def switch_rows(image, x):
    """The first and last row of the lowest switch that is off (its light grey track) in column `x`."""
    runs = []
    for y in range(image.height):
        r, g, b = image.pixel(x, y)
        if max(r, g, b) - min(r, g, b) < 5 and 222 <= r <= 236:
            if runs and y == runs[-1][1] + 1:
                runs[-1] = (runs[-1][0], y)
            else:
                runs.append((y, y))
    runs = [run for run in runs if run[1] - run[0] >= 10]
    return runs[-1] if runs else None


def steady_fan_chips(session):
    """The open sensors dropdown and the mode menu chips of its fans card, once they stay put: the
    same in 4 readings a second apart and for 8 seconds (the sources' notices come in above the
    cards some seconds after the dropdown opens)."""
    seen = []  # (when, chips) of the readings since the chips last moved

    def steady_chips():
        popover = session.popover()
        chips = mode_chips(session.capture(popover))
        if seen and seen[-1][1] != chips:
            seen.clear()
        seen.append((time.monotonic(), chips))
        return len(seen) >= 4 and chips and seen[-1][0] - seen[0][0] >= 8 * driver.TIME_SCALE and (popover, chips)
    return wait_until(steady_chips, 60, 1, "the fans card's mode menu chips to stay put")


def choose_fixed_speed(session, popover, chip):
    """Chooses "Fixed Speed" in the mode menu of the fan whose chip is `chip` (a row of mode_chips)."""
    # The first row found crosses the fan's chip near its top.
    x0, x1, y = chip
    point = (popover.x + (x0 + x1) // 2, popover.y + y + 7)
    # Resting on the row opens its history panel beside the dropdown: let it come first, so that its
    # window does not close the menu just opened.
    session.hover(*point)
    panel = wait_until(session.side_panel, 20, 0.1, "the fan's history panel on the pointer's rest")
    session.drawn(panel)
    session.click(*point)
    menu = session.wait_for_menu("the fan's mode menu")
    session.screenshot("mode-menu")
    lines = text_lines(session.capture(menu))
    check(len(lines) >= 7, f"mode menu lines {lines}")
    # "Automatic", "Fixed Speed", then the "Curve" section.
    session.click(menu.x + 60, menu.y + (lines[1][0] + lines[1][1]) // 2)


@scenario
@uses_helpers
def FanModeChosenOnTheFansCardReachesTheHelper(program, artifacts):
    """Fan control switched on in the settings is stored and registers the helper; once root approved
    it, the fans card shows each fan's mode menu; choosing
    "Fixed Speed" in the first fan's menu makes the helper take that fan into manual control at its
    present speed on the 50 rpm grid, and the card then shows the fixed-speed slider, a click at whose
    trailing end sets the fan's highest speed; its knob dragged 50 px back with the real pointer
    follows it and sets the speed where it is let go, in one write, and the left arrow then lowers it
    by 50 rpm; the fan goes back to automatic when the program ends."""
    with helper_services.HelperServices(program, artifacts) as services:
        check(services.fan("fan1_manual") == "0", "the fixture's first fan starts on automatic")
        with helpers_session(program, artifacts, services) as session:
            # "Set fan speeds manually", the last switch of the Sensors page.
            window = end_of_sensors_page(session)
            image = session.screenshot("fan-control-off", window)
            switch = switch_rows(image, window.width - 52)
            check(switch, "no switch that is off on the Sensors page")
            session.click(window.x + window.width - 60, window.y + (switch[0] + switch[1]) // 2)
            wait_until(lambda: session.settings().get("preferences.fans.control.enabled") is True, 20, 0.3,
                       "fan control stored as on")
            approve(services, helper_services.FAN_SERVICE)
            settle(1)
            session.screenshot("fan-control-on", window)
            session.open_popover("sensors")
            popover, chips = steady_fan_chips(session)
            session.screenshot("fans-card", popover)
            choose_fixed_speed(session, popover, chips[0])
            wait_until(lambda: services.fan("fan1_manual") == "1", 30, 0.2,
                       "the helper to take the first fan into manual control")
            target = int(services.fan("fan1_output"))
            check(target % 50 == 0 or target == int(services.fan("fan1_min")),
                  f"the first fan's target {target} rpm is not on the 50 rpm grid")
            # The card shows the fixed-speed slider in place of the mode's choices.
            popover, image = wait_until(lambda: (w := session.popover()) and (i := session.capture(w)) and
                                        i.rows_where(slider_fill, 0, w.width, minimum=10) and (w, i),
                                        20, 0.3, "the fixed-speed slider on the fans card")
            image = session.screenshot("fixed-speed", popover)
            check(services.fan("fan2_manual") == "0", "the second fan left automatic")

            # A click at the trailing end of the slider's track asks for the fan's highest speed.
            click_slider_end(session, popover, image)
            wait_until(lambda: services.fan("fan1_output") == services.fan("fan1_max"), 30, 0.2,
                       "the helper to set the first fan to its highest speed")
            clicked_at = fill_end(image)
            popover, image = wait_until(lambda: (w := session.popover()) and (i := session.capture(w)) and
                                        (fill_end(i) or 0) > clicked_at and (w, i),
                                        20, 0.3, f"the slider's fill grown past x {clicked_at} to the highest speed")
            image = session.screenshot("highest-speed", popover)

            # The knob, now at the trailing end, pressed and dragged 50 px towards the leading end with
            # the real pointer (a little up and down on the way, as a hand does): it follows, no card
            # moves, and letting go sets the speed under the pointer, in one write.
            rows = image.rows_where(slider_fill, 0, popover.width, minimum=10)
            check(rows, "no slider fill at the highest speed")
            y = rows[len(rows) // 2]
            fill = [x for x in range(popover.width) if slider_fill(*image.pixel(x, y))]
            # The fill begins 5 px into the strip and shows up to the knob's leading edge, which stands
            # one track length further: the track length and the knob's centre follow.
            track = fill[-1] - (fill[0] - 5)
            knob = (popover.x + fill[-1] + 7, popover.y + y)
            lowest, highest = int(services.fan("fan1_min")), int(services.fan("fan1_max"))
            expected = lowest + (highest - lowest) * (track - 50) / track
            log_path = os.path.join(artifacts, "fan-helper.log")

            def fixed_speed_lines():
                return [line for line in open(log_path, errors="replace").read().splitlines() if "manual at" in line]
            written = len(fixed_speed_lines())
            session.hover(*knob)
            session.x("xdotool", "mousedown", "1")
            for step in range(1, 11):
                session.hover(knob[0] - 5 * step, knob[1] + (3 if step % 2 else -2))
                settle(0.05)
            # The fill follows the pointer in the program's next frames: the picture is judged once it
            # shows the fill ending near where the knob was taken (or the wait's last look).
            seen = [None]

            def followed():
                seen[0] = session.capture(session.popover())
                shown = [x for x in range(seen[0].width) if slider_fill(*seen[0].pixel(x, y))]
                return shown and abs(shown[-1] - (fill[-1] - 50)) <= 3

            try:
                wait_until(followed, 10, 0.2, "the fill to follow the knob")
            except DriverError:
                pass  # judged below on the last look
            dragged = seen[0]
            dragged.save_png(os.path.join(artifacts, "knob-dragged.png"))
            session.x("xdotool", "mouseup", "1")
            wait_until(lambda: services.fan("fan1_output") != str(highest), 30, 0.2,
                       "the helper to set the speed where the knob was let go")
            settle(2)
            target = int(services.fan("fan1_output"))
            print(f"dragged: track {track} px, expected about {expected:.0f} rpm, written {target} rpm")
            check(target % 50 == 0 and abs(target - expected) <= 50,
                  f"the knob let go 50 px from the end set {target} rpm, not about {expected:.0f}")
            check(services.fan("fan1_manual") == "1", "the first fan left manual control")
            new_lines = fixed_speed_lines()[written:]
            check(len(new_lines) == 1, f"the drag wrote {len(new_lines)} speeds: {new_lines}")
            # The knob followed the pointer while the button was down: the fill ended 50 px earlier.
            shown = [x for x in range(dragged.width) if slider_fill(*dragged.pixel(x, y))]
            check(shown and abs(shown[-1] - (fill[-1] - 50)) <= 3,
                  f"the fill ends at {shown[-1] if shown else None} during the drag, not near {fill[-1] - 50}")
            session.screenshot("speed-let-go", session.popover())
            # The slider took the keyboard focus with the press: the left arrow lowers the speed by
            # one 50 rpm step.
            session.key("Left")
            wait_until(lambda: services.fan("fan1_output") == str(target - 50), 30, 0.2,
                       f"the left arrow to set {target - 50} rpm")
            session.quit_program()
            # The slider's screen-reader face is made without a word from Qt on standard error.
            check("unknown in" not in session.stderr_text(), "Qt warned of an unknown signal on standard error")
        check(services.fan("fan1_manual") == "0", "the first fan was not handed back at the program's end")


# Menus.


def module_settings(session, kind):
    document = session.stored_preferences() or {}
    return next((m for m in document.get("modules", []) if m["kind"] == kind), {})


@scenario
def CardMenuKeepsTheDropdownOpen(program, artifacts):
    """A card's "Move Down", clicked in its menu, moves the card and leaves the dropdown open: the
    program's own menu is no click in another application."""
    with Session(program, artifacts=artifacts, screen=SCREEN) as session:
        session.open_popover("cpu")
        popover = dropdown_at_rest(session)
        # The "Cores" card, the second one.
        session.right_click(popover.x + 100, popover.y + 240)
        menu = session.wait_for_menu("the card menu")
        session.screenshot("card-menu")
        session.click(menu.x + 60, menu.y + round(menu.height * 0.48))
        wait_until(lambda: module_settings(session, "cpu").get("cardOrder"), 20, 0.3, "a stored card order")
        settle(1.5)
        session.screenshot("after-move-down")
        check(session.popover() is not None and session.popover().id == popover.id,
              "the dropdown closed when its card menu's Move Down was clicked")
        order = module_settings(session, "cpu")["cardOrder"]
        check(len(order) >= 2, f"stored card order {order}")


def text_lines(image, threshold=200):
    """The lines of text of a menu, as (first row, last row) pairs: runs of rows holding ink (disabled
    entries' grey included) at least 5 rows high, so that separators and the frame do not count. A
    dark menu (the dark appearance) has light ink."""
    dark = max(image.pixel(image.width - 5, 3)[:3]) < 128
    ink = (lambda r, g, b: min(r, g, b) > 255 - threshold) if dark else (lambda r, g, b: max(r, g, b) < threshold)
    rows = image.rows_where(ink, 4, image.width - 4, minimum=1)
    runs = []
    for y in rows:
        if runs and y <= runs[-1][1] + 1:
            runs[-1] = (runs[-1][0], y)
        else:
            runs.append((y, y))
    return [run for run in runs if run[1] - run[0] >= 4]


def ink_words(image, first, last, gap=4, threshold=160):
    """The words of a line of text in rows [first, last]: runs of ink columns, runs closer than `gap`
    columns joined (letters and the dots of an ellipsis; a space is wider)."""
    columns = [x for x in range(4, image.width - 4)
               if any(max(image.pixel(x, y)) < threshold for y in range(first, last + 1))]
    words = 0
    previous = None
    for x in columns:
        if previous is None or x - previous > gap:
            words += 1
        previous = x
    return words


@scenario
def StatusItemMenuShowsItsEntriesAsWritten(program, artifacts):
    """The CPU item's menu: "CPU & GPU Settings…" with its "&", "Varnel Settings…" and "Quit Varnel",
    and no update entries, since the application offers no updates."""
    with Session(program, artifacts=artifacts, screen=SCREEN) as session:
        session.right_click(*session.item_center("cpu"))
        menu = session.wait_for_menu("the status item menu")
        image = session.screenshot("cpu-item-menu", menu)
        lines = text_lines(image)
        check(len(lines) == 3, f"{len(lines)} lines of text in the item menu (rows {lines}), not 3")
        words = ink_words(image, *lines[0])
        check(words == 4, f"the first entry has {words} words, not the 4 of \"CPU & GPU Settings…\"")
        session.key("Escape")


@scenario
def SecondStartOpensTheSettingsOfTheFirst(program, artifacts):
    """A second start in the same session asks the running program to open its settings window and
    ends with status 0 and one line saying so; the first keeps its one strip and one set of items."""
    with Session(program, artifacts=artifacts, screen=SCREEN) as session:
        session.item_center("cpu")  # the items in their places
        items = sorted(session.status_items())
        env = session.base_environment() | {"DISPLAY": session.display,
                                            "DBUS_SESSION_BUS_ADDRESS": session.bus_address}
        second = subprocess.run([program], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                timeout=120 * driver.TIME_SCALE, cwd=session.home)
        said = second.stderr.decode(errors="replace").strip().splitlines()
        check(second.returncode == 0, f"the second start ended with status {second.returncode}: {said}")
        check(len(said) == 1 and "already running" in said[0], f"the second start said {said}")
        window = session.wait_for(predicate=driver.is_settings_window, timeout=30,
                                  message="the first program's settings window")
        settle(1)
        session.screenshot("settings-of-the-first")
        strips = [line for line in session.x("xwininfo", "-root", "-tree", check=False).splitlines()
                  if line.strip().startswith("0x") and "VarnelStrip" in
                  session.x("xprop", "-id", line.split()[0], "WM_WINDOW_ROLE", check=False)]
        check(len(strips) == 1, f"{len(strips)} strips on the screen")
        check(sorted(session.status_items()) == items, f"items {session.status_items()} after {items}")
        check(window.name.endswith("Varnel Zuvuz"), f"settings window {window}")


@scenario
def QuitRemovesTheStripAndEnds(program, artifacts):
    """"Quit Varnel" in an item's menu takes the strip away and ends the process with status 0 (within
    300 ms on an idle machine; the bound here is generous and one-sided)."""
    # The leak check at exit of a sanitizer build takes seconds of its own: not the program's quit.
    with Session(program, artifacts=artifacts, screen=SCREEN, environment={"ASAN_OPTIONS": "detect_leaks=0"},
                 settings={"preferences.diskHistory.enabled": True}) as session:
        session.right_click(*session.item_center("cpu"))
        menu = session.wait_for_menu("the status item menu")
        session.screenshot("item-menu")
        session.hover(menu.x + 40, menu.bottom - 14)  # "Quit Varnel", the last entry
        begun = time.monotonic()
        session.x("xdotool", "click", "1")
        status = session.app.wait(timeout=60 * driver.TIME_SCALE)
        ended = time.monotonic() - begun
        print(f"quit: the process ended {ended:.3f} s after the click")
        check(status == 0, f"the program ended with status {status}")
        check(ended < 5 * driver.TIME_SCALE, f"the program took {ended:.1f} s to quit")


# Settings.


@scenario
def OpeningSettingsFromADropdownClosesIt(program, artifacts):
    """The footer's "Settings" opens the settings window and closes the dropdown that asked."""
    with Session(program, artifacts=artifacts, screen=SCREEN) as session:
        popover = session.open_popover("memory")
        session.click_footer_settings(popover)
        settings = session.wait_for(predicate=driver.is_settings_window,
                                    timeout=30, message="the settings window")
        session.drawn(settings)
        session.screenshot("settings-opened")
        check(session.popover() is None, "the dropdown stays open beside the settings window")
        check(settings.width > 300, f"settings window {settings}")


def choose_in_item_menu(session, module, entry):
    """Right-clicks the module's status item and clicks the `entry`th line of its menu (0: "<Module>
    Settings…", 1: "Varnel Settings…")."""
    session.right_click(*session.item_center(module))
    menu = session.wait_for_menu("the status item menu")
    lines = text_lines(session.capture(menu))
    check(len(lines) > entry, f"{len(lines)} lines of text in the item menu")
    session.click(menu.x + 40, menu.y + (lines[entry][0] + lines[entry][1]) // 2)


def has_icon(session, window):
    """Whether the window carries an icon for the window manager (_NET_WM_ICON)."""
    text = session.x("xprop", "-id", hex(window.id), "-notype", "_NET_WM_ICON", check=False)
    return "=" in text and "not found" not in text


@scenario
def SettingsWindowFollowsTheItemMenusWhileOpen(program, artifacts):
    """The settings window, open on General from the CPU item's menu (tall enough for the whole page),
    goes to the Memory page when the memory item's "Memory Settings…" is chosen: the same window,
    titled after its page, carrying the program's icon. With it open, the CPU item clicked again
    where the pointer stayed after its dropdown closed on Escape shows the dropdown within 2 s more
    than the first click took."""
    with Session(program, artifacts=artifacts, screen=SCREEN) as session:
        choose_in_item_menu(session, "cpu", 1)
        window = session.wait_for(predicate=driver.is_settings_window, timeout=30, message="the settings window")
        wait_until(lambda: session.settings_window().name == "General — Varnel Zuvuz", 20, 0.2,
                   f"the title of the General page, not {session.settings_window().name!r}")
        check(has_icon(session, window), "the settings window carries no icon (_NET_WM_ICON)")
        # At least the least height, taller where the General page needs it (a build with an update
        # feed shows its update controls there; this one has none).
        check(window.height >= 520, f"the settings window opens {window.height} high")
        session.screenshot("general-page")
        choose_in_item_menu(session, "memory", 0)
        wait_until(lambda: session.settings_window().name == "Memory — Varnel Zuvuz", 20, 0.2,
                   f"the title of the Memory page, not {session.settings_window().name!r}")
        switched = session.settings_window()
        check(switched.id == window.id, f"another settings window: {switched} after {window}")
        switched = settings_page_at_rest(session, "Memory")
        image = session.screenshot("memory-page", switched)
        # The page's own heading: the detail column (right of the 200-point sidebar) changed.
        session.screenshot("memory-page-whole")
        check(image.width > 600, f"settings window {switched}")
        cpu = session.item_center("cpu")
        first = click_answered_in(session, *cpu, "the CPU dropdown beside the settings window")
        session.close_popover()
        again = click_answered_in(session, *cpu, "the CPU dropdown, its item clicked again")
        print(f"the CPU dropdown beside the settings window: {first:.3f} s after the first click, "
              f"{again:.3f} s after the next one where the pointer stayed")
        check(again < first + 2 * driver.TIME_SCALE,
              f"the click again took {again:.1f} s, the first {first:.1f} s")


def open_menu_bar_page(session, item="memory"):
    """Opens the settings from the footer of the dropdown of `item` and chooses "Menu Bar" (shown as
    "Panel") in the sidebar (its third row) once the window stands in its place; answers the
    settings window once it shows that page drawn and still."""
    popover = session.open_popover(item)
    session.click_footer_settings(popover)
    window = settings_window_in_place(session)
    session.click(window.x + 100, window.y + 80)
    return settings_page_at_rest(session, "Panel", state="chosen in the sidebar, drawn and still")


def settings_window_in_place(session, timeout=30):
    """The settings window once two readings half a second apart find it in the same place and of the
    same size: a click aimed at a window still being placed lands elsewhere."""
    last = [None]

    def in_place():
        window = session.settings_window()
        reading = None if window is None else (window.x, window.y, window.width, window.height)
        settled = reading is not None and reading == last[0]
        last[0] = reading
        return window if settled else None

    return wait_until(in_place, timeout, 0.5, "the settings window in its place")


def window_look(session, window):
    """The window's picture as `xwd -id` reads it, undecoded (quick to compare, decoded only when
    needed); none once the window is gone."""
    env = {"DISPLAY": session.display, "PATH": "/usr/bin:/bin"}
    done = subprocess.run(["xwd", "-id", hex(window.id), "-silent"], env=env, stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, timeout=60 * driver.TIME_SCALE)
    return done.stdout if done.returncode == 0 else None


def settings_page_at_rest(session, title, before=None, test=None, state="drawn and still", timeout=30):
    """The settings window once it shows the page `title` drawn and still: the window's title names
    the page (set once the page is built), two looks in a row, a third of a second apart (times the
    time scale), find the same picture (closer together than the figures' rounds of 2 s, so that a
    module page's live preview doesn't keep the page from rest), and that picture is not `before`'s
    (the window as the page it replaces showed it) and passes `test`. A wheel or a click sent
    earlier reaches the page before it, or one not laid out yet: on a busy machine a page comes
    seconds after the key that asked for it. Answers the window, its undecoded picture in `.look`."""
    found, last = [None], [None]

    def at_rest():
        if found[0] is None:
            window = session.settings_window()
            if window is None or not window.name.startswith(title + " "):
                return None
            found[0] = window
        # The title is in the look too: a page that follows is not taken for this one.
        look = window_look(session, found[0])
        still = look is not None and look == last[0]
        last[0] = look
        if look is None:
            found[0] = None
        if not still or (before is not None and look == before.look):
            return None
        if test is not None and not test(driver.decode_xwd(look)):
            return None
        # Where the window stands now: one that a window manager placed or sized since it was found
        # is answered with its present frame.
        now = session.find(predicate=lambda w: w.id == found[0].id)
        if now is None:
            found[0] = None
            return None
        now.look = look
        return now

    return wait_until(at_rest, timeout, 0.3 * driver.TIME_SCALE, f"the {title} page {state}")


def open_performance_page(session):
    """Opens the settings from the CPU item's menu ("Varnel Settings…", its middle entry) and goes
    down the sidebar, which has the keyboard focus, from General to Performance; answers the window."""
    session.right_click(*session.item_center("cpu"))
    menu = session.wait_for_menu("the status item menu")
    session.click(menu.x + 40, menu.y + menu.height // 2)
    session.wait_for(predicate=driver.is_settings_window, timeout=30, message="the settings window")
    general = settings_page_at_rest(session, "General")
    session.wait_focused(general, "the settings window")
    session.key("Down", "Down")
    return settings_page_at_rest(session, "Performance", general)


BACKDROP = (0xF4, 0xF4, 0xF6)
# The Menu Bar page's grounds in each appearance: the page, its cards, and the imitation bar in the
# preview card (the page's own grey in light, a shade lighter than the page in dark).
MENU_BAR_PAGE = {"light": {"page": BACKDROP, "card": (0xFC, 0xFC, 0xFC), "bar": BACKDROP},
                 "dark": {"page": (0x1F, 0x1F, 0x21), "card": (0x2A, 0x2A, 0x2C), "bar": (0x26, 0x26, 0x28)}}


def bar_items(session, window, look="light"):
    """The runs of ink on the Menu Bar page's arrangement strip, left to right, each as its
    (left, right) columns in screen pixels and its picture, and the strip's middle row: the strip is
    the imitation menu bar inside the preview card (the card is lighter than the page, the bar of
    its own grey, `MENU_BAR_PAGE[look]`); runs less than 10 pixels apart are one."""
    grounds = MENU_BAR_PAGE[look]
    image = session.capture()
    middle = window.x + 200 + (window.width - 200) // 2
    margin, card = window.x + 200 + 8, window.x + 200 + 30
    for y in range(window.y + 120, window.y + window.height - 40):
        # Across a bar: the page's ground at the margin, the card's inside it, the bar's grey at the
        # middle (or an item's ink there).
        ground = image.pixel(card, y)
        if driver.colour_distance(image.pixel(margin, y), grounds["page"]) > 2 or \
                driver.colour_distance(ground, grounds["card"]) > 3:
            continue
        left = middle
        while left > card and driver.colour_distance(image.pixel(left, y), image.pixel(card, y)) > 2:
            left -= 1
        right = middle
        while right < window.right - 30 and driver.colour_distance(image.pixel(right, y), image.pixel(card, y)) > 2:
            right += 1
        # The bar's own grey inside its border (the mode picker's track is darker).
        if right - left < 100 or driver.colour_distance(image.pixel(left + 3, y + 6), grounds["bar"]) > 2:
            continue
        # The bar's rows: 24 of them from y.
        top = y
        columns = [x for x in range(left + 4, right - 4)
                   if any(driver.colour_distance(image.pixel(x, row), grounds["bar"]) > 60
                          for row in range(top + 2, top + 22))]
        items = []
        for x in columns:
            if items and x - items[-1][1] <= 10:
                items[-1][1] = x
            else:
                items.append([x, x])
        return [(tuple(item), image.crop(item[0], top, item[1] - item[0] + 1, 24).pixels) for item in items], top + 12
    raise DriverError("no arrangement strip on the page")


def bar_at_rest(session, window, timeout=20, look="light"):
    """`bar_items` once the page has come and stopped moving: two readings in a row find as many
    runs, the last ending on the same column, on the same row (a page switch on a loaded machine can
    take longer than the pause after the click, and a drop aimed from an earlier reading would
    miss). The figures inside may change between readings."""
    last = [None]

    def steady():
        try:
            runs, row = bar_items(session, window, look)
        except DriverError:
            last[0] = None
            return None
        reading = (len(runs), runs[-1][0][1], row)
        settled = reading == last[0]
        last[0] = reading
        return (runs, row) if settled else None

    return wait_until(steady, timeout, 0.3, "the arrangement strip at rest")


def status_order(session):
    """The status items left to right, by module (an item being replaced is named with a "~")."""
    items = session.status_items()
    return [name.rstrip("~") for name in sorted(items, key=lambda name: items[name][0])]


def stored_order(session):
    document = session.stored_preferences() or {}
    return [m["kind"] for m in document.get("modules", []) if m.get("isEnabled")]


@scenario
def MenuBarPageDragAndCombinedReachTheStoredSettings(program, artifacts):
    """On the Menu Bar page, the network item dragged between the CPU and memory items moves there:
    the stored preferences list it there, and the status items follow at once. "Combined" is stored
    too, the status items become the combined item, and both hold after a restart."""
    with Session(program, artifacts=artifacts, screen=SCREEN) as session:
        window = open_menu_bar_page(session)
        session.screenshot("menu-bar-page", window)
        runs, row = bar_items(session, window)
        # cpu, memory and network (this machine has no battery): the CPU item draws its labelled
        # figure (no GPU figure beside it: this machine has no graphics processor), the memory item
        # one, the network item its arrows and its two speeds.
        check(len(runs) == 4, f"runs of ink on the strip {[columns for columns, _ in runs]}")
        network = ((runs[3][0][0] + runs[3][0][1]) // 2, row)
        between = ((runs[0][0][1] + runs[1][0][0]) // 2, row)
        session.drag(network, between, steps=16, pause=0.05)
        wait_until(lambda: stored_order(session)[:3] == ["cpu", "network", "memory"], 20, 0.3,
                   "the new order stored")
        window = session.settings_window()
        # The strip's cells take their new places in the page's next frames. The preview's figures
        # stay as they were when the window opened: the same pictures, moved.
        expected = [runs[i][1] for i in (0, 2, 3, 1)]
        last = [None]

        def moved():
            try:
                last[0] = bar_items(session, window)[0]
            except DriverError:
                return None
            return [picture for _, picture in last[0]] == expected

        try:
            wait_until(moved, 20, 0.3, "the network cell between the CPU and memory cells on the page's strip")
        except DriverError:
            pass  # judged below on the last look
        after = last[0] or []
        session.screenshot("after-drag", window)
        check([picture for _, picture in after] == [runs[i][1] for i in (0, 2, 3, 1)],
              f"the strip after the drag {[columns for columns, _ in after]}")
        wait_until(lambda: status_order(session) == ["cpu", "network", "memory"], 20, 0.3,
                   "the status items in the new order")

        # "Combined": the right half of the mode picker.
        session.click(window.right - 95, window.y + 74)
        wait_until(lambda: (session.stored_preferences() or {}).get("barMode") == "combined", 20, 0.3,
                   "the combined mode stored")
        settle(1.5)
        session.screenshot("combined", session.settings_window())
        wait_until(lambda: status_order(session) == ["combined"], 20, 0.3, "one combined status item")

        session.restart()
        check((session.stored_preferences() or {}).get("barMode") == "combined", "combined after the restart")
        check(stored_order(session)[:3] == ["cpu", "network", "memory"], "order after the restart")
        wait_until(lambda: status_order(session) == ["combined"], 30, 0.3, "the combined item after the restart")
        window = open_menu_bar_page(session, "combined")
        session.screenshot("after-restart", window)


def form_controls(image, x, lowest=None):
    """The controls a column of a settings page crosses at `x`, top down, as (first row, last row):
    runs of 12 to 30 rows darker than the cards (switch tracks, pop-up buttons, push buttons) or
    strongly coloured (a switch that is on). A disabled control is faint and does not count."""
    def marked(y):
        r, g, b = image.pixel(x, y)
        return max(r, g, b) < 236 or max(r, g, b) - min(r, g, b) > 60
    runs = []
    for y in range(image.height if lowest is None else lowest):
        if marked(y):
            if runs and y == runs[-1][1] + 1:
                runs[-1] = (runs[-1][0], y)
            else:
                runs.append((y, y))
    return [run for run in runs if 12 <= run[1] - run[0] <= 30]


def is_on_switch(image, x, run):
    """Whether the switch whose track the column `x` crosses at `run` is on: the track's left half
    (left of its knob when on) is in the accent colour."""
    r, g, b = image.pixel(x - 10, (run[0] + run[1]) // 2)
    return b - r > 80


def popup_buttons(image, x0, x1):
    """The pop-up and push buttons between columns x0 and x1, top down, as (x, first row, last row)
    of their left edges: vertical lines 18 to 30 rows long, darker than the card, with the card's
    light colour just left of them, one per row. Disabled buttons are faint and do not count."""
    found = []
    dark = image.mask(lambda r, g, b: max(r, g, b) < 200)
    light = image.mask(lambda r, g, b: min(r, g, b) > 235)
    dark.require(x0 - 3, 0, x1, image.height)
    for x in range(x0, x1):
        column, beside = dark.bits[x::image.width], light.bits[x - 3::image.width]
        y = column.find(1)
        while y >= 0:
            if beside[y]:
                top = y
                y = column.find(0, y)
                y = image.height if y < 0 else y
                # Columns run left to right: a button's right edge comes after its left one.
                if 18 <= y - top <= 30 and not any(abs(top - t) < 6 for _, t, _ in found):
                    found.append((x, top, y - 1))
            y = column.find(1, y + 1)
    return sorted(found, key=lambda button: button[1])


def shows_enabled(image, button):
    """Whether the button whose left edge is `button` draws its title in a dark, enabled colour."""
    x, top, bottom = button
    darkest = min(max(image.pixel(px, py)) for px in range(x + 4, min(x + 110, image.width))
                  for py in range(top + 3, bottom - 2))
    return darkest < 110


def open_list(session, place, what):
    """Clicks the pop-up button at the point `place()` answers (on the screen, read afresh before
    each click) until its list shows, drawn and still: a page laid out anew as late figures come in
    (a scroll bar that comes narrows it) can move the button between the look that found it and the
    click. Answers the list."""
    missed = []
    for _ in range(3):
        x, y = place()
        session.click(x, y)
        try:
            return session.wait_for_menu(what, 10)
        except DriverError as error:
            missed.append(f"at ({x}, {y}): {error}")
    raise DriverError(f"three clicks showed no {what}: {'; '.join(missed)}")


def choose_in_open_list(session, steps, what="the pop-up list"):
    """Moves the highlight of a pop-up list by `steps` (negative: up) and chooses it, once the list
    shows (keys sent before then go to the window under it); answers once the list has closed."""
    session.wait_for_menu(what)
    session.key(*(["Down"] * steps if steps > 0 else ["Up"] * -steps), "Return")
    session.wait_for_menu_gone(what)


def day_files(session):
    folder = os.path.join(session.folder("data"), driver.IDENTIFIER, "History")
    try:
        return sorted(name for name in os.listdir(folder) if not name.startswith("."))
    except FileNotFoundError:
        return []


@scenario
def PerformanceIntervalIsStoredAndSampledAfterARestart(program, artifacts):
    """"Refresh the menu bar every" set to 5 s on the Performance page reaches "preferences.v1", and
    the next start arms the sampling thread's timer every 5 s (seen by strace)."""
    if shutil.which("strace", path="/usr/bin:/bin") is None:
        raise Skipped("strace is missing")
    with Session(program, artifacts=artifacts, screen=SCREEN, preferences=driver.preferences_document()) as session:
        open_performance_page(session)
        # The two interval pickers are the first pop-up buttons of the page, once it has drawn them
        # and they stand in the same place in two looks in a row.
        last = [None]

        def pickers_shown():
            window = session.settings_window()
            image = session.capture(window) if window is not None else None
            found = popup_buttons(image, window.width - 200, window.width - 30) if image is not None else []
            reading = window and (window.x, window.y, window.width, window.height, found[:2])
            steady = len(found) >= 2 and reading == last[0]
            last[0] = reading
            return steady and (window, found, image)

        def picker():
            window, pickers, image = wait_until(pickers_shown, 30, 0.5, "the Performance page's two interval pickers")
            image.save_png(os.path.join(artifacts, "performance-page.png"))
            return window.x + pickers[0][0] + 12, window.y + (pickers[0][1] + pickers[0][2]) // 2

        open_list(session, picker, "the interval list")
        session.screenshot("interval-list")
        choose_in_open_list(session, 2, "the interval list")  # 2 s, 3 s, 5 s
        stored = wait_until(lambda: (session.stored_preferences() or {}).get("updateInterval") == 5, 20, 0.3,
                            "updateInterval 5 in preferences.v1")
        check(stored, "updateInterval not stored")
        session.screenshot("interval-chosen", session.settings_window())

        session.restart()

        def sampling_thread():
            for task in os.listdir(f"/proc/{session.app.pid}/task"):
                try:
                    with open(f"/proc/{session.app.pid}/task/{task}/comm", encoding="utf-8") as f:
                        if f.read().strip() == "Varnel sampling":
                            return task
                except FileNotFoundError:
                    continue
            return None

        thread = wait_until(sampling_thread, 30, 0.3, "a thread named \"Varnel sampling\"")
        trace = os.path.join(artifacts, "sampling-timer.txt")

        def armed():
            """The absolute deadlines the sampling thread has armed its timer for so far."""
            deadlines = []
            with open(trace, encoding="utf-8") as f:
                for line in f:
                    if "TFD_TIMER_ABSTIME" in line and "it_value={tv_sec=" in line:
                        value = line.split("it_value={tv_sec=")[1]
                        seconds, rest = value.split(", tv_nsec=")
                        deadlines.append(int(seconds) + int(rest.split("}")[0]) / 1e9)
            return deadlines

        def gaps():
            """The gaps of a second or more between them."""
            deadlines = armed() if os.path.exists(trace) else []
            return [b - a for a, b in zip(deadlines, deadlines[1:]) if b - a >= 1]

        # Traced until it has armed three deadlines a second or more apart (two gaps to judge).
        tracer = subprocess.Popen(["strace", "-q", "-e", "trace=timerfd_settime", "-o", trace, "-p", thread],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            wait_until(lambda: len(gaps()) >= 2, 60, 0.5, f"three sampling deadlines in {trace}")
        finally:
            tracer.terminate()
            tracer.wait(timeout=30)
        deadlines, apart = armed(), gaps()
        print(f"sampling timer: {len(deadlines)} arms, gaps of a second or more: {[round(g, 2) for g in apart]}")
        check(all(4.5 <= gap <= 5.5 for gap in apart), f"sampling deadlines not 5 s apart: {apart}")


FAKETIME_LIBRARY = "/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1"


class MovableWallClock:
    """The program's wall clock (only it: the monotonic and boot clocks stay true) through
    libfaketime, read from a file the scenario rewrites: true at first, moved forward when the
    scenario is ready for the moment it waits on. The history on disk saves whole quarter hours,
    closed by the first sample after one ends."""

    def __init__(self, folder):
        self.path = os.path.join(folder, "wall-clock-offset")
        self.set_offset(0)

    def set_offset(self, seconds):
        with open(self.path + ".new", "w", encoding="ascii") as f:
            f.write(f"{seconds:+d}\n")
        os.replace(self.path + ".new", self.path)

    def environment(self):
        return {"LD_PRELOAD": FAKETIME_LIBRARY, "FAKETIME_TIMESTAMP_FILE": self.path,
                # Read again at most a second after it changed.
                "FAKETIME_CACHE_DURATION": "1", "FAKETIME_DONT_FAKE_MONOTONIC": "1",
                # libfaketime is preloaded before the sanitizer's runtime, which only matters to its check.
                "ASAN_OPTIONS": "detect_leaks=0:verify_asan_link_order=0"}

    def move_before_a_quarter_hour(self, seconds):
        """Moves the clock forward to `seconds` before a quarter hour, which then comes `seconds`
        from now (the first quarter hour at least that far ahead: never backwards)."""
        now = time.time()
        boundary = -(-(int(now) + seconds) // 900) * 900
        self.set_offset(boundary - seconds - int(now))


@scenario
def HistoryOnDiskTurnedOnKeptAndDeleted(program, artifacts):
    """"Save history on disk" and "7 days" on the Performance page store their keys; after SIGTERM a
    day file exists and the restarted page shows its size; "Delete History…", then "Delete", removes
    the day files and the page shows "Nothing saved"."""
    if not os.path.exists(FAKETIME_LIBRARY):
        raise Skipped("libfaketime is missing")
    quarter_in = 10
    with tempfile.TemporaryDirectory(prefix="varnel-clock-") as folder:
        clock = MovableWallClock(folder)
        with Session(program, artifacts=artifacts, screen=SCREEN, preferences=driver.preferences_document(),
                     environment=clock.environment(), accessibility=True) as session:
            history_turned_on_kept_and_deleted(session, clock, quarter_in)


HISTORY_ROWS = ("Save history on disk", "Keep", "Delete History\u2026")
CONTROL_ROLES = ("check box", "combo box", "push button")


def row_controls(session, labels):
    """The controls of the rows `labels` name, as a screen reader finds them over AT-SPI, by label,
    each as its (x, y, width, height) on the screen: the control of that name, else the control right
    of the label of that name whose middle lies within the label's rows. A label or a control not
    found is left out."""
    places = session.accessible_places(labels, CONTROL_ROLES)
    controls = {}
    for label in labels:
        named = [place for name, role, place in places if name == label and role in CONTROL_ROLES]
        for x, y, width, height in [place for name, _, place in places if name == label]:
            named += [place for _, role, place in places if role in CONTROL_ROLES and place[0] >= x + width
                      and y <= place[1] + place[3] // 2 <= y + height]
        if named:
            controls[label] = named[0]
    return controls


def performance_history_section(session):
    """Opens the Performance page and turns the wheel until the history on disk's controls, found by
    their rows' names as a screen reader finds them (`HISTORY_ROWS`), stand inside the window,
    wherever the sections around them put them. Answers the window, once the page is still, and each
    control's (x, y, width, height) in it, by its row's name."""
    window = open_performance_page(session)
    for _ in range(8):
        places = wait_until(lambda: len(found := row_controls(session, HISTORY_ROWS)) == len(HISTORY_ROWS) and found,
                            20, 0.5, "the history on disk's controls over AT-SPI")
        top = min(y for _, y, _, _ in places.values()) - window.y
        bottom = max(y + height for _, y, _, height in places.values()) - window.y
        if top >= 8 and bottom <= window.height - 8:
            return window, {name: (x - window.x, y - window.y, width, height)
                            for name, (x, y, width, height) in places.items()}
        # The controls' middle to the window's: a notch moves the page about 60 pixels.
        offset = (top + bottom) / 2 - window.height / 2
        session.scroll(window.x + window.width // 2, window.y + window.height // 2,
                       round(offset / 60) or (1 if offset > 0 else -1))
        window = settings_page_at_rest(session, "Performance", state="still after the wheel")
    raise DriverError(f"the history on disk's controls stay out of the window: {places}")


def middle(place):
    """The middle of a control at (x, y, width, height)."""
    x, y, width, height = place
    return x + width // 2, y + height // 2


def rows_of(place):
    """The first and last rows of a control at (x, y, width, height)."""
    return place[1], place[1] + place[3] - 1


def history_turned_on_kept_and_deleted(session, clock, quarter_in):
    window, places = performance_history_section(session)
    image = session.screenshot("history-off", window)
    column, row = middle(places["Save history on disk"])
    save = rows_of(places["Save history on disk"])
    check(not is_on_switch(image, column, save), "\"Save history on disk\" is on before it was turned on")
    session.click(window.x + column, window.y + row)
    wait_until(lambda: session.settings().get("preferences.diskHistory.enabled") is True, 20, 0.3,
               "preferences.diskHistory.enabled")
    wait_until(lambda: is_on_switch(session.capture(window), column, save), 20, 0.3,
               "the switch to show saving on")
    session.screenshot("history-on", window)
    def keep():
        found = wait_until(lambda: row_controls(session, ("Keep",)).get("Keep"), 20, 0.5,
                           "the \u201CKeep\u201D pop-up button over AT-SPI")
        return middle(found)

    open_list(session, keep, "the list of days kept")
    session.screenshot("keep-list")
    choose_in_open_list(session, -1, "the list of days kept")  # 30 days → 7 days
    wait_until(lambda: session.settings().get("preferences.diskHistory.retentionDays") == 7, 20, 0.3,
               "preferences.diskHistory.retentionDays 7")
    session.screenshot("seven-days", window)

    # Saving is on: the clock comes to a quarter hour, then past it and its first sample, which
    # closes it.
    clock.move_before_a_quarter_hour(quarter_in)
    time.sleep(quarter_in + 6 * driver.TIME_SCALE)
    session.restart()
    files = day_files(session)
    print(f"day files after SIGTERM: {files}")
    check(files, "no day file after SIGTERM")

    window, places = performance_history_section(session)
    image = session.screenshot("history-size", window)
    # "Delete History…", enabled by the day file's size.
    x, y, _, height = places["Delete History\u2026"]
    delete = (x, y, y + height - 1)
    check(shows_enabled(image, delete), f"\"Delete History\u2026\" is not enabled: {places}")
    session.click(window.x + x + 12, window.y + y + height // 2)
    dialog = session.wait_for(name="Delete the saved history?", timeout=20,
                              message="the deletion's confirmation")
    # "Cancel" has the focus; the destructive "Delete" stands before it. The keys go to the dialog
    # once it has the keyboard.
    session.wait_focused(dialog, "the deletion's confirmation")
    # The dialog's own picture: a capture of the root window shows it black here.
    session.window_screenshot("confirmation", dialog)
    session.key("shift+Tab", "space")
    wait_until(lambda: not day_files(session), 20, 0.3, "the day files to go")
    wait_until(lambda: not shows_enabled(session.capture(session.settings_window()), delete), 20, 0.3,
               "\"Delete History\u2026\" to turn disabled after the deletion")
    session.screenshot("history-deleted", session.settings_window())


@scenario
def MenuBarPageDropInTheBarsTrailingPadding(program, artifacts):
    """In combined mode, a module of the combined box dropped in the last pixels of the Menu Bar
    page's imitation bar, right of the separate network item, becomes a separate item at the end."""
    document = driver.preferences_document(enabled=("cpu", "memory", "network"), barMode="combined")
    for module in document["modules"]:
        module["isApart"] = module["kind"] == "network"
    with Session(program, artifacts=artifacts, screen=SCREEN, preferences=document) as session:
        window = open_menu_bar_page(session, "combined")
        runs, row = bar_at_rest(session, window)
        session.screenshot("before-drop", window)
        image = session.capture()
        right = runs[-1][0][1]
        while driver.colour_distance(image.pixel(right + 1, row), BACKDROP) <= 2:
            right += 1
        # The CPU cell: the first run wider than the combined box's border, which its blue outline
        # makes a run of a few columns of its own at the box's left edge.
        cpu = next(columns for columns, _ in runs if columns[1] - columns[0] >= 8)
        first = ((cpu[0] + cpu[1]) // 2, row)
        session.drag(first, (right - 3, row), steps=16, pause=0.05)
        settle(1.5)
        session.screenshot("after-drop", session.settings_window())
        wait_until(lambda: stored_order(session)[:3] == ["memory", "network", "cpu"], 20, 0.3,
                   "the CPU stored at the end")
        apart = [m["kind"] for m in session.stored_preferences()["modules"] if m.get("isApart")]
        check(apart == ["network", "cpu"], f"separate modules {apart}")


@scenario
def MenuBarPageInLightAndDark(program, artifacts):
    """The Menu Bar page on a real display as the desktop's light and dark give it (the portal answers
    each in turn), kept for a reviewer: per module; a cell dragged and held between two others with its
    mark; combined. The page's ground is the appearance's own in each picture. The cells are found
    afresh on each page, once it stands still; the cell is let go once its mark shows."""
    for scheme, name in ((2, "light"), (1, "dark")):
        with Session(program, artifacts=artifacts, screen=SCREEN, portal_scheme=scheme) as session:
            window = open_menu_bar_page(session)
            runs, row = bar_at_rest(session, window, look=name)
            check(len(runs) >= 3, f"runs of ink on the {name} strip {[columns for columns, _ in runs]}")
            image = session.screenshot(f"per-module-{name}", window)
            ground = image.pixel(6, window.height - 6)
            check(is_dark(ground) == (name == "dark"), f"the {name} page's ground {ground}")

            # The network cell held between the CPU and memory cells (the CPU's figure alone: no
            # graphics processor here): the mark shows where it would go.
            network = ((runs[-1][0][0] + runs[-1][0][1]) // 2, row)
            gap = (runs[0][0][1], runs[1][0][0])
            between = ((gap[0] + gap[1]) // 2, row)
            session.hover(*network)
            session.x("xdotool", "mousedown", "1")
            for step in range(1, 17):
                session.hover(network[0] + (between[0] - network[0]) * step / 16, row)
                time.sleep(0.05)
            wait_until(lambda: accent_marks(session.capture((gap[0], row - 12, gap[1] - gap[0] + 1, 24))) >= 20,
                       20, 0.3, f"the insertion mark between the CPU and memory cells on the {name} page")
            session.screenshot(f"drag-mark-{name}", window)
            session.x("xdotool", "mouseup", "1")
            wait_until(lambda: stored_order(session)[:3] == ["cpu", "network", "memory"], 20, 0.3,
                       "the dropped cell stored")

            session.click(window.right - 95, window.y + 74)
            wait_until(lambda: (session.stored_preferences() or {}).get("barMode") == "combined", 20, 0.3,
                       "the combined mode stored")
            # The combined box, drawn in the accent around the bar's cells.
            preview = (window.x + 220, row - 16, window.width - 240, 56)
            wait_until(lambda: accent_marks(session.capture(preview)) >= 200, 20, 0.3,
                       f"the combined box on the {name} page")
            window = session.settings_window()
            image = session.screenshot(f"combined-{name}", window)
            check(is_dark(image.pixel(6, window.height - 6)) == (name == "dark"), f"the combined {name} page")


def accent_marks(image):
    """How many pixels of `image` are of a strongly saturated colour: the accent's marks on the Menu
    Bar page (the insertion mark, the combined box), where the cells' own ink is grey."""
    return image.mask(driver.is_link_colour).count(0, 0, image.width, image.height)


def open_sensors_page(session):
    """Opens the settings from the memory item's dropdown and chooses "Sensors" in the sidebar (the
    fifth module row with cpu, memory, network, disks and the battery listed); answers the window."""
    popover = session.open_popover("memory")
    session.click_footer_settings(popover)
    session.wait_for(predicate=driver.is_settings_window, timeout=30, message="the settings window")
    memory = settings_page_at_rest(session, "Memory")
    session.click(memory.x + 100, memory.y + 274)
    return settings_page_at_rest(session, "Sensors", memory)


@scenario
def SensorsPageTurnsOnAndTakesADraggedSensor(program, artifacts):
    """On the Sensors page, "Turn on Sensors" and "Fans (%)" dragged from "Available" to the end of
    the sub-bar reach the stored preferences; the panel then shows the sensors item, also after a
    restart."""
    document = driver.preferences_document(enabled=("cpu", "memory", "network"), sensors={
        "layout": "single", "grid": ["cpuTemperature", "gpuTemperature", "fanPercent", "systemPower"],
        "bar": {"style": "value", "items": ["cpu", "gpu", "systemPower", "ssd"], "colored": False,
                "unit": "celsius"},
        "disabledSources": []})
    with Session(program, artifacts=artifacts, screen=SCREEN, preferences=document, accessibility=True) as session:
        window = open_sensors_page(session)
        session.screenshot("sensors-off", window)
        session.click(window.x + 660, window.y + 75)
        wait_until(lambda: any(m["kind"] == "sensors" and m["isEnabled"]
                               for m in (session.stored_preferences() or {}).get("modules", [])), 20, 0.3,
                   "the sensors module stored as on")
        # "Fans (%)" of "Available", where it stands (the CPU's power and frequency are offered only
        # on a machine with energy counters), to the right of the sub-bar's second row, once the page
        # turned on shows it.
        chips = []

        def chip_shown():
            chips[:] = [place for name, _, place in session.accessible_places({"Fans (%)"})]
            return len(chips) == 1

        wait_until(chip_shown, 20, 0.5, "one \u201CFans (%)\u201D chip in \u201CAvailable\u201D",
                   lambda: f"chips {chips}")
        window = settings_page_at_rest(session, "Sensors", state="turned on, drawn and still")
        session.screenshot("sensors-on", window)
        x, y, width, height = chips[0]
        session.drag((x + width // 2, y + height // 2), (window.x + 600, window.y + 330), steps=16, pause=0.05)
        wait_until(lambda: ((session.stored_preferences() or {}).get("sensors") or {}).get("bar", {}).get("items")
                   == ["cpu", "gpu", "systemPower", "ssd", "fanPercent"], 20, 0.3, "Fans (%) stored at the end")
        settle(1)
        session.screenshot("after-drag", session.settings_window())
        wait_until(lambda: "sensors" in session.status_items(), 20, 0.3, "the sensors status item")
        session.screenshot("strip-with-sensors", session.strip())

        session.restart()
        wait_until(lambda: "sensors" in session.status_items(), 30, 0.3, "the sensors item after the restart")
        items = session.stored_preferences()["sensors"]["bar"]["items"]
        check(items == ["cpu", "gpu", "systemPower", "ssd", "fanPercent"], f"sub-bar after the restart {items}")
        settle(2)
        session.screenshot("strip-after-restart", session.strip())


# "Show Unidentified Sensors" in the sensors dropdown scrolled to its end: from its left edge and bottom.
SHOW_UNIDENTIFIED = (120, 99)


def static_for(session, window, seconds):
    """Whether `window`'s part of the screen stays the same for `seconds`: nothing in it moves."""
    first = session.capture(window)
    settle(seconds)
    return session.capture(window).pixels == first.pixels


@scenario
def LinuxFiguresAndTextsAsAUserSeesThem(program, artifacts):
    """Kept for a reviewer: the disks and memory dropdowns with what the kernel gives; the unidentified
    sensors named by their hardware with the laptop's /sys, and, on a machine without sensors, the list
    at its end within 15 s (nothing turns any more)."""
    preferences = driver.preferences_document(enabled=("cpu", "memory", "disks"))
    with Session(program, artifacts=artifacts, screen=SCREEN, preferences=preferences) as session:
        for module in ("disks", "memory"):
            popover = session.open_popover(module)
            settle(2)
            session.screenshot(f"{module}-dropdown", popover)
            session.close_popover()
    empty = tempfile.mkdtemp(prefix="varnel-e2e-no-sensors-")
    try:
        for name, root in (("laptop", os.path.abspath(os.path.join(FIXTURES, "sensors-intel-laptop"))),
                           ("no-sensors", empty)):
            with Session(program, artifacts=artifacts, screen=SCREEN,
                         preferences=driver.preferences_document(enabled=("cpu", "sensors")),
                         environment={"VARNEL_SENSORS_ROOT": root}) as session:
                session.open_popover("sensors")
                popover = dropdown_still(session, "the sensors dropdown")
                session.scroll(popover.x + popover.width // 2, popover.y + popover.height // 2, 40)
                popover, _ = session.picture_at_rest(session.popover, looks=3, reading=card_bands,
                                                     message="the sensors dropdown still after the wheel")
                session.screenshot(f"sensors-dropdown-{name}", popover)
                session.click(popover.x + SHOW_UNIDENTIFIED[0], popover.bottom - SHOW_UNIDENTIFIED[1])
                # The list comes to rest (nothing turns any more) within the wait's deadline; how long
                # each look at it takes is the machine's, so only the deadline bounds it: on a busy
                # machine a look at the dropdown alone can take seconds.
                wait_until(lambda: static_for(session, session.popover(), 1.0), 15, 0.1,
                           f"the unidentified sensors at rest ({name})")
                session.screenshot(f"unidentified-{name}", session.popover())
    finally:
        shutil.rmtree(empty, ignore_errors=True)


# Windows.


@scenario
def WindowsCarryTheirDesktopTypes(program, artifacts):
    """The strip is a dock that reserves its band; dropdowns and panels stay out of the taskbar and
    pager."""
    with Session(program, artifacts=artifacts, screen=SCREEN) as session:
        strip = session.strip()
        session.screenshot("strip")
        check("_NET_WM_WINDOW_TYPE_DOCK" in strip.types, f"strip types {strip.types}")
        for state in ("_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"):
            check(state in strip.states, f"strip states {strip.states}")
        strut = session.x("xprop", "-id", hex(strip.id), "_NET_WM_STRUT_PARTIAL")
        check(driver._property_values(strut)[2:3] == [str(strip.height)], f"strip strut {strut.strip()}")
        popover = session.open_popover("cpu")
        session.screenshot("dropdown")
        check(popover.types and popover.types[0] in ("_NET_WM_WINDOW_TYPE_UTILITY", "_NET_WM_WINDOW_TYPE_POPUP_MENU"),
              f"dropdown types {popover.types}")
        for state in ("_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"):
            check(state in popover.states, f"dropdown states {popover.states}")


class Skipped(Exception):
    """A scenario whose own tools are missing here."""


def needs(*tools):
    missing = [tool for tool in tools if shutil.which(tool, path="/usr/bin:/bin") is None]
    if missing:
        raise Skipped("missing " + " ".join(missing))


def ink_runs(image, x0, x1, y0, y1, background, threshold=120):
    """The runs of rows between y0 and y1 with a pixel in [x0, x1) at least `threshold` away from
    `background`: [(first row, height)], top to bottom."""
    runs = []
    ink = image.mask(lambda *pixel: driver.colour_distance(pixel, background) >= threshold)
    rows = set(ink.rows(x0, x1, 1, y0, y1))
    for y in range(y0, y1):
        inked = y in rows
        if inked and runs and runs[-1][0] + runs[-1][1] == y:
            runs[-1] = (runs[-1][0], runs[-1][1] + 1)
        elif inked:
            runs.append((y, 1))
    return runs


@scenario
def StripIsAPanelUnderAWindowManager(program, artifacts):
    """Under openbox the strip is a dock: another program's maximised window starts below it, the
    window manager lists no window of the program, the pictures' labels are at least 8 px tall, and
    nothing but the program's own items is drawn in it."""
    needs("openbox", "wmctrl", "xlogo")
    with Session(program, artifacts=artifacts, screen=SCREEN, window_manager=["openbox", "--sm-disable"],
                 environment={"VARNEL_STATUS_ITEMS": "strip"}) as session:
        strip = session.strip()
        check((strip.x, strip.y, strip.width) == (0, 0, SCREEN[0]), f"strip at {strip}")
        session.start_client(["xlogo", "-geometry", "400x300+200+0"])
        wait_until(lambda: "xlogo" in session.x("wmctrl", "-l"), 30, 0.2, "the other program's window")
        session.x("wmctrl", "-r", "xlogo", "-b", "add,maximized_vert,maximized_horz")

        def frame_top():
            listing = session.x("wmctrl", "-l", "-G")
            for line in listing.splitlines():
                if line.rstrip().endswith("xlogo"):
                    wid = line.split()[0]
                    info = session.x("xwininfo", "-id", wid)
                    y = next(int(l.split(":")[1]) for l in info.splitlines() if "Absolute upper-left Y" in l)
                    extents = driver._property_values(session.x("xprop", "-id", wid, "_NET_FRAME_EXTENTS"))
                    return y - (int(extents[2]) if len(extents) == 4 else 0)
            return None

        top = wait_until(lambda: (t := frame_top()) is not None and t >= strip.bottom and t, 20, 0.2,
                         f"the maximised window below the strip (frame at {frame_top()})")
        session.item_center("cpu")  # the items drawn in their places
        image = session.screenshot("maximised-window-below-the-strip")
        check(top == strip.bottom, f"the maximised window's frame starts at y {top}, the strip ends at {strip.bottom}")

        # The window manager manages the strip as a dock (EWMH lists every managed window, docks
        # too, in _NET_CLIENT_LIST, which wmctrl prints): it is the program's only window there, on
        # every desktop, and the switcher (Alt+Tab) never gives it the focus.
        listing = session.x("wmctrl", "-l", "-p")
        own = [line.split() for line in listing.splitlines() if line.split()[2:3] == [str(session.app.pid)]]
        check(all(int(words[0], 16) == strip.id and words[1] == "-1" for words in own),
              f"wmctrl lists windows of the program other than the strip on every desktop: {own}")
        for _ in range(3):
            session.key("alt+Tab")
            settle(0.3)
            active = session.x("xprop", "-root", "_NET_ACTIVE_WINDOW").split()[-1]
            check(active.startswith("0x") and int(active, 16) != strip.id, "Alt+Tab focused the strip")

        # The labels above the figures: the first line of ink in the CPU item.
        items = session.status_items()
        check("cpu" in items, f"no cpu item in {items}")
        background = image.pixel(5, strip.y + strip.height // 2)
        left, width = items["cpu"]
        runs = ink_runs(image, left, left + width, strip.y, strip.bottom, background)
        check(len(runs) >= 2, f"the CPU item shows no label above its figure: rows {runs}")
        check(runs[0][1] >= 8, f"the CPU item's label is {runs[0][1]} px tall (rows {runs})")

        # Nothing but the program's own items: bar colour left of the first and right of the last.
        first = min(x for x, _ in items.values())
        last = max(x + w for x, w in items.values())
        for x0, x1 in ((0, first - 1), (last + 1, strip.width)):
            stray = ink_runs(image, x0, x1, strip.y, strip.bottom, background, threshold=24)
            check(not stray, f"something is drawn in the strip between x {x0} and {x1}: rows {stray}")


@scenario
def StripFollowsADockThatComesChangesAndGoes(program, artifacts):
    """Without a window manager and under openbox, another program's dock along the top that comes
    after the strip, grows, hides, shows again and ends: the strip stands below it while it shows and
    back at the screen's top edge while it doesn't, each time without a window of the program being
    moved by hand."""
    needs("openbox", "wmctrl")
    for manager in (None, ["openbox", "--sm-disable"]):
        desktop = "under openbox" if manager else "without a window manager"
        with Session(program, artifacts=os.path.join(artifacts, "openbox" if manager else "no-window-manager"),
                     screen=SCREEN, window_manager=manager, environment={"VARNEL_STATUS_ITEMS": "strip"}) as session:
            check(session.strip().y == 0, f"{desktop}: the strip at {session.strip()} before any dock")
            # Another program's dock, told what to do through its standard input.
            dock = subprocess.Popen([sys.executable, os.path.join(driver.HERE, "fake_dock.py"), str(SCREEN[0]), "30"],
                                    env=session.base_environment() | {"DISPLAY": session.display},
                                    stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
            session.clients.append(dock)
            check(dock.stdout.readline().strip() == "ready", f"{desktop}: the dock did not show")

            def strip_at(y, what):
                wait_until(lambda: (strip := session.strip()) is not None and strip.y == y, 10, 0.1,
                           f"{desktop}: the strip {what}", lambda: f"the strip at {session.strip()}")

            def tell(command):
                dock.stdin.write(command + "\n")
                dock.stdin.flush()
                check(dock.stdout.readline().strip() == "ok " + command, f"{desktop}: the dock did not {command}")

            strip_at(30, "below a dock of 30 px that came after it")
            tell("height 50")
            strip_at(50, "below the dock grown to 50 px")
            session.item_center("cpu")
            session.screenshot("strip-below-a-grown-dock")
            tell("unmap")
            strip_at(0, "at the top while the dock is hidden")
            tell("map")
            strip_at(50, "below the dock shown again")
            dock.stdin.close()
            dock.wait(timeout=30)
            strip_at(0, "at the top once the dock ended")


def start_panel(session):
    """Starts xfce4-panel with one panel across the top holding its status tray (icons up to 44 px,
    one row), and waits until it owns the status notifier watcher's name."""
    folder = os.path.join(session.folder("config"), "xfce4", "xfconf", "xfce-perchannel-xml")
    os.makedirs(folder, exist_ok=True)
    shutil.copy(os.path.join(os.path.dirname(os.path.abspath(__file__)), "xfce4-panel.xml"), folder)
    session.panel = session.start_client(["xfce4-panel", "--disable-wm-check"])
    wait_until(lambda: "xfce4-panel" in session.x("wmctrl", "-l"), 30, 0.2, "the panel")
    wait_for_tray_host(session)


def wait_for_tray_host(session):
    """Waits until the panel's status tray owns the status notifier watcher's name on the session
    bus: a program started before then finds no tray and shows its own strip."""
    env = {"DBUS_SESSION_BUS_ADDRESS": session.bus_address, "PATH": "/usr/bin:/bin"}

    def owned():
        reply = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                                "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                                "string:org.kde.StatusNotifierWatcher"], env=env, capture_output=True, text=True,
                               timeout=30 * driver.TIME_SCALE)
        return "boolean true" in reply.stdout

    wait_until(owned, 60, 0.3, "the panel's status tray to own the status notifier watcher's name")


def panel_ink(session, panel_bottom):
    """The x of every column of the panel with ink on it, left to right."""
    image = session.capture((0, 0, SCREEN[0], panel_bottom))
    background = image.pixel(SCREEN[0] - 5, panel_bottom // 2)
    return image.mask(lambda *pixel: driver.colour_distance(pixel, background) > 100).columns(2, panel_bottom - 2,
                                                                                              x1=SCREEN[0])


@scenario
def StatusItemsShowInTheDesktopsPanel(program, artifacts):
    """With a panel that hosts status notifier items (xfce4-panel's status tray), the items are in
    the panel and the strip stays hidden; a click on an item opens its dropdown below the panel and a
    second click closes it; the panel's end brings the strip back with the items, and its return
    takes them again."""
    needs("openbox", "wmctrl", "xfce4-panel")
    with Session(program, artifacts=artifacts, screen=SCREEN, window_manager=["openbox", "--sm-disable"],
                 before_program=start_panel, bus_log=True) as session:
        panel_bottom = 48
        ink = wait_until(lambda: len(panel_ink(session, panel_bottom)) > 40 and panel_ink(session, panel_bottom),
                         60, 0.5, "the program's items in the panel")
        settle(2)
        session.screenshot("items-in-the-panel")
        check(session.strip() is None, "the strip shows beside the panel")

        session.click(ink[0] + 4, panel_bottom // 2)
        session.wait_for(role="VarnelPopover", message="the dropdown of the item clicked in the panel")
        # Where it stands once placed: on a loaded machine the first report of a just-mapped window
        # can come before the window manager applied its place.
        popover = wait_until(lambda: (shown := session.popover()) and shown.y >= panel_bottom and shown, 20, 0.2,
                             "the dropdown below the panel")
        settle(1)
        session.screenshot("dropdown-from-the-panel")
        check(abs(popover.x - ink[0]) < popover.width, f"the dropdown at x {popover.x}, far from the item at {ink[0]}")
        # A second click on the item closes its dropdown.
        session.click(ink[0] + 4, panel_bottom // 2)
        session.wait_gone(role="VarnelPopover", message="the dropdown closed by a second click on its item")

        # The panel ends (a restart): the strip takes the items; the panel's return takes them back.
        session.panel.terminate()
        session.panel.wait(timeout=30)
        session.wait_for_strip()
        check(set(session.status_items()) >= {"cpu", "memory"}, f"the strip shows {session.status_items()}")
        session.screenshot("strip-while-the-panel-is-gone")
        start_panel(session)
        wait_until(lambda: session.strip() is None, 30, 0.3, "the strip to give the items back to the panel")
        wait_until(lambda: len(panel_ink(session, panel_bottom)) > 40, 60, 0.5, "the items in the panel again")
        session.screenshot("items-back-in-the-panel")


def xfce_default_panel(background, icon_size=16, size=26, applications=False, panel_settings="", tray_settings=""):
    """xfce4-panel's settings as a new Xfce user has them (one 26 px panel across the top, icons of
    16 px, the status tray with square items), the panel painted in `background` (r, g, b in 0…1);
    with `applications`, the "Applications" menu button leftmost; `panel_settings` and
    `tray_settings` are more of the panel's and the tray's properties as XML."""
    rgba = "".join(f'<value type="double" value="{c}"/>' for c in (*background, 1.0))
    menu_id = '<value type="int" value="1"/>' if applications else ""
    menu = '<property name="plugin-1" type="string" value="applicationsmenu"/>' if applications else ""
    return f"""<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="icon-size" type="uint" value="{icon_size}"/>
      <property name="size" type="uint" value="{size}"/>
      <property name="background-style" type="uint" value="1"/>{panel_settings}
      <property name="background-rgba" type="array">{rgba}</property>
      <property name="plugin-ids" type="array">
        {menu_id}<value type="int" value="6"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    {menu}<property name="plugin-6" type="string" value="systray">
      <property name="square-icons" type="bool" value="true"/>{tray_settings}
    </property>
  </property>
</channel>
"""


def start_default_panel(background, **settings):
    def start(session):
        folder = os.path.join(session.folder("config"), "xfce4", "xfconf", "xfce-perchannel-xml")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "xfce4-panel.xml"), "w") as f:
            f.write(xfce_default_panel(background, **settings))
        session.panel = session.start_client(["xfce4-panel", "--disable-wm-check"])
        wait_until(lambda: "xfce4-panel" in session.x("wmctrl", "-l"), 30, 0.2, "the panel")
        wait_for_tray_host(session)
    return start


def _linear(value):
    c = value / 255
    return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4


# sRGB to linear light, for each value of a channel.
LINEAR = [_linear(value) for value in range(256)]


def relative_luminance(rgb):
    r, g, b = rgb[:3]
    return 0.2126 * LINEAR[r] + 0.7152 * LINEAR[g] + 0.0722 * LINEAR[b]


def contrast_ratio(a, b):
    x, y = relative_luminance(a), relative_luminance(b)
    return (max(x, y) + 0.05) / (min(x, y) + 0.05)


def contrast_mask(image, background, ratio):
    """Where `image`'s pixels stand out at least `ratio`:1 from `background` (a `driver.Mask`)."""
    return image.mask(lambda r, g, b: contrast_ratio((r, g, b), background) >= ratio)


def tray_items(image, panel_height, background):
    """The program's items in the panel: [(left x, width)] of each group of columns with ink (a
    pixel at least 3:1 against the panel). The tray centres each item's figure in a square box as
    wide as the panel is tall, so neighbouring groups that fit in one box together are one item's
    glyphs ("1" and "8" of "18" stand 3 px apart), and two items' inks together span more."""
    columns = contrast_mask(image, background, 3).columns(1, panel_height - 1, x1=SCREEN[0])
    groups = []
    for x in columns:
        if groups and x - (groups[-1][0] + groups[-1][1]) < 3:
            groups[-1] = (groups[-1][0], x - groups[-1][0] + 1)
        else:
            groups.append((x, 1))
    items = []
    for left, width in groups:
        if items and left + width - items[-1][0] <= panel_height:
            items[-1] = (items[-1][0], left + width - items[-1][0])
        else:
            items.append((left, width))
    return items


def panel_picture(session):
    """The panel's own window (`xwd -id`): a capture of the panel alone, far quicker than the screen's.
    None while the panel has no window to capture: not listed yet, or unmapped or replaced between
    the listing and the capture (xwd then fails with BadMatch), as when it applies a new style."""
    line = next((line for line in session.x("wmctrl", "-l").splitlines() if line.endswith("xfce4-panel")), None)
    if line is None:
        return None
    capture = subprocess.run(["xwd", "-id", line.split()[0], "-silent"], env={"DISPLAY": session.display},
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=30)
    if capture.returncode != 0:
        return None
    return driver.decode_xwd(capture.stdout)


def item_mark(ink, left, width, panel_height):
    """The mark over an item's figure: its ink above the first clear row under the item's top ink,
    as (x, y) offsets from the mark's top left, and the height of the ink under that row; None
    without a clear row."""
    rows = ink.rows(left, left + width, 1, 0, panel_height)
    gap = next((y for y in range(rows[0], rows[-1]) if y not in rows), None) if rows else None
    if gap is None:
        return None
    pixels = [(x, y) for y in range(rows[0], gap) for x in range(left, left + width) if ink.holds(x, y)]
    x0 = min(x for x, _ in pixels)
    return frozenset((x - x0, y - rows[0]) for x, y in pixels), rows[-1] - gap


def check_tray_items(session, name, count, panel_height, light, marks=None, reveal=None, picture=panel_picture):
    """Waits for the panel to be `light` (or dark) and hold `count` items whose ink stands out
    (4.5:1) from the panel's pixels, saves the panel, and checks the figures' glyphs stand at least
    9 px tall, under a mark that tells the item's module (its ink, added to `marks`). `reveal`, when
    given, brings an autohidden panel out before each look and says whether it is out; `picture`
    captures the panel (none while it can't). Answers the items."""
    seen = {}

    def items():
        if reveal is not None and not reveal():
            seen["last"] = "the panel hidden"
            return None
        image = picture(session)
        if image is None:
            seen["last"] = "no panel window to capture"
            return None
        seen["image"] = image
        background = image.pixel(image.width - 3, panel_height // 2)
        if (relative_luminance(background) > 0.5) != light:
            seen["last"] = f"a panel of {background}"
            return None
        found = tray_items(image, panel_height, background)
        if len(found) != count:
            seen["last"] = f"items at {found}"
            return None
        # Each item's strongest pixel stands out 4.5:1.
        legible = contrast_mask(image, background, 4.5)
        if not all(legible.count(left, 0, left + width, panel_height) for left, width in found):
            seen["last"] = f"items at {found}, not all in ink of 4.5:1"
            return None
        return image, background, found

    def last_seen():
        if "image" in seen:
            seen["image"].save_png(os.path.join(session.artifacts, f"square-tray-{name}-last.png"))
        return f"last saw {seen.get('last', 'nothing')}"

    image, background, found = wait_until(items, 60, 0.5, f"{count} items in the {name} panel, in ink of 4.5:1",
                                          last_seen)
    image.crop(0, 0, 200, panel_height).save_png(os.path.join(session.artifacts, f"square-tray-{name}.png"))
    ink = contrast_mask(image, background, 3)
    for index, (left, width) in enumerate(found):
        rows = ink.rows(left, left + width, 1, 0, panel_height)
        check(rows and rows[-1] - rows[0] + 1 >= 9,
              f"item {index} on the {name} panel: glyphs {rows[-1] - rows[0] + 1 if rows else 0} px tall")
        mark = item_mark(ink, left, width, panel_height)
        check(mark is not None and mark[1] >= 9, f"item {index} on the {name} panel: a mark over a figure of "
              f"9 px glyphs, not {mark and mark[1]}")
        if marks is not None:
            marks.append(mark[0])
    return found



class DownloadLink:
    """Two network namespaces of the scenario's own joined by a virtual Ethernet link, the program's
    side named "wwan0" (a modem's name: the program counts that link's traffic in the network's
    total, as it counts a modem's), and a download over it on `start()`. The program runs in the
    first namespace through `launcher`. Needs root and ip; `usable` says."""

    def __init__(self):
        self.name = f"varnel-e2e-{os.getpid()}"
        self.client, self.server = self.name + "-a", self.name + "-b"
        self.processes = []
        self.usable = os.geteuid() == 0 and shutil.which("ip", path="/usr/sbin:/sbin:/usr/bin:/bin") is not None
        if not self.usable:
            return
        ip = shutil.which("ip", path="/usr/sbin:/sbin:/usr/bin:/bin")
        self.ip = ip
        steps = [[ip, "netns", "add", self.client], [ip, "netns", "add", self.server],
                 [ip, "link", "add", "wwan0", "netns", self.client, "type", "veth", "peer", "name", "wwan1",
                  "netns", self.server]]
        for side, link, address in ((self.client, "wwan0", "10.77.0.1/24"), (self.server, "wwan1", "10.77.0.2/24")):
            # No IPv6 on the link: its own announcements would be traffic too.
            steps += [[ip, "netns", "exec", side, "sysctl", "-q", "-w", "net.ipv6.conf.all.disable_ipv6=1"],
                      [ip, "-n", side, "addr", "add", address, "dev", link],
                      [ip, "-n", side, "link", "set", link, "up"], [ip, "-n", side, "link", "set", "lo", "up"]]
        for step in steps:
            if subprocess.run(step, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30).returncode != 0:
                self.usable = False
                self.stop()
                return
        self.launcher = [ip, "netns", "exec", self.client]

    def start(self, rate=150_000):
        """Datagrams of 1400 bytes at `rate` bytes a second from the far side to a reader on the
        program's side: a download that sends nothing back, so that the program's upload stays 0. The
        sender keeps to the clock, not to its own pauses: one held up by a busy machine sends what it
        missed, up to a quarter second's worth. What it made is read from the link (`rate_made`)."""
        reader = ("import socket\ns = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)\n"
                  "s.bind(('10.77.0.1', 8077))\nwhile True:\n    s.recv(65536)\n")
        sender = ("import socket, time\ns = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)\n"
                  f"per_second = {rate} / 1400\nbegun = time.monotonic()\nsent = 0\n"
                  "while True:\n    due = int((time.monotonic() - begun) * per_second)\n"
                  "    sent = max(sent, due - int(per_second / 4))\n    while sent < due:\n"
                  "        try:\n            s.sendto(bytes(1400), ('10.77.0.1', 8077))\n"
                  "        except OSError:\n            pass\n        sent += 1\n    time.sleep(0.004)\n")
        self.readings = []
        self.started = time.monotonic()
        self.processes.append(subprocess.Popen([self.ip, "netns", "exec", self.client, "/usr/bin/python3", "-c", reader],
                                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        # Bound before the first datagram, which would otherwise be answered (upload traffic).
        wait_until(self.bound, 30, 0.1, "the download's reader bound to its port")
        self.processes.append(subprocess.Popen([self.ip, "netns", "exec", self.server, "/usr/bin/python3", "-c", sender],
                                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))

    def bound(self):
        """Whether the reader's socket is bound to the download's port in the link's namespace."""
        try:
            with open(f"/proc/{self.processes[0].pid}/net/udp", encoding="utf-8") as f:
                return any(line.split()[1] == "01004D0A:1F8D" for line in f.read().splitlines()[1:])
        except OSError:
            return False

    def read(self):
        """Takes a reading of the bytes the program's side of the link has received, the count the
        program reads: from /proc/<pid>/net/dev of the reader, once it runs in the link's namespace.
        Answers (seconds on the monotonic clock, bytes), or None before the reader has got there."""
        if not self.processes:
            return None
        reader = self.processes[0].pid
        try:
            here = os.stat(f"/run/netns/{self.client}").st_ino
            if os.readlink(f"/proc/{reader}/ns/net") != f"net:[{here}]":
                return None
            begun = time.monotonic()
            with open(f"/proc/{reader}/net/dev", encoding="utf-8") as f:
                lines = f.read().splitlines()
            taken = (begun + time.monotonic()) / 2
        except OSError:
            return None
        for line in lines:
            name, _, fields = line.partition(":")
            if name.strip() == "wwan0":
                self.readings.append((taken, int(fields.split()[0])))
                return self.readings[-1]
        return None

    def average(self):
        """The rate (bytes a second) the link received from the first reading to the last, 0 before two."""
        if len(self.readings) < 2:
            return 0
        (begun, first), (ended, last) = self.readings[0], self.readings[-1]
        return (last - first) / (ended - begun) if ended > begun else 0

    def rate_made(self, span=6.0, window=2.0):
        """The lowest and the highest rate (bytes a second) the link received over `window` seconds
        (the program's sampling interval) within the last `span` seconds of readings: (low, high),
        or None while the readings cover less than that."""
        if not self.readings or self.readings[-1][0] - self.readings[0][0] < span:
            return None
        last = self.readings[-1][0]
        rates = []
        for at, count in self.readings:
            if at < last - span + window:
                continue
            before = [(t, c) for t, c in self.readings if t <= at - window]
            if before:
                t, c = before[-1]
                rates.append((count - c) / (at - t))
        return (min(rates), max(rates)) if rates else None

    def stop_download(self):
        for process in self.processes:
            process.terminate()
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()
        self.processes = []

    def stop(self):
        self.stop_download()
        if getattr(self, "ip", None):
            for side in (self.client, self.server):
                subprocess.run([self.ip, "netns", "del", side], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               timeout=30)


def item_tooltip(session, env):
    """The text of the tooltip the program's status notifier item gives the panel (the first item
    of the program on the bus)."""
    names = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                            "/org/freedesktop/DBus", "org.freedesktop.DBus.ListNames"], env=env,
                           capture_output=True, text=True, timeout=30).stdout
    prefix = f"org.kde.StatusNotifierItem-{session.app.pid}-"
    for name in sorted(word.strip('"') for word in names.split() if word.strip('"').startswith(prefix)):
        reply = subprocess.run(["dbus-send", "--session", "--print-reply", f"--dest={name}", "/StatusNotifierItem",
                                "org.freedesktop.DBus.Properties.Get", "string:org.kde.StatusNotifierItem",
                                "string:ToolTip"], env=env, capture_output=True, text=True, timeout=30).stdout
        texts = [line.split('"', 1)[1].rsplit('"', 1)[0] for line in reply.splitlines() if line.strip().startswith("string")]
        return next((t for t in texts if t), "")
    return ""


# The pixel letters of the marks over the square pictures, as the program draws them: the modules'
# labels, and the direction and scale of a flow ("\u2193 K" over "188").
MARK_LETTERS = {"N": ("#..#", "##.#", "#.##", "#..#", "#..#"), "E": ("###", "#..", "##.", "#..", "###"),
                "T": ("###", ".#.", ".#.", ".#.", ".#."), "K": ("#.#", "#.#", "##.", "#.#", "#.#"),
                "M": ("#...#", "##.##", "#.#.#", "#...#", "#...#"), "G": (".##", "#..", "#.#", "#.#", ".##"),
                "R": ("##.", "#.#", "##.", "#.#", "#.#"), "W": ("#...#", "#...#", "#.#.#", "##.##", "#...#"),
                "D": ("##.", "#.#", "#.#", "#.#", "##."), "S": (".##", "#..", ".#.", "..#", "##."),
                " ": (".", ".", ".", ".", "."),
                "\u2191": ("..#..", ".###.", "#.#.#", "..#..", "..#.."),
                "\u2193": ("..#..", "..#..", "#.#.#", ".###.", "..#..")}


def mark_cells(word):
    """The cells of a mark drawn one pixel a cell, as `item_mark` answers them."""
    cells, x = set(), 0
    for letter in word:
        rows = MARK_LETTERS[letter]
        cells |= {(x + dx, dy) for dy, row in enumerate(rows) for dx, c in enumerate(row) if c == "#"}
        x += len(rows[0]) + 1
    return frozenset(cells)


# The bands a flow's square may show over its number: its direction, with its scale once above the
# unit itself.
NETWORK_BANDS = {mark_cells(f"{arrow} {scale}".strip()): f"{arrow} {scale}".strip()
                 for arrow in ("\u2193", "\u2191") for scale in ("", "K", "M", "G")}
DISKS_BANDS = {mark_cells(f"{letter} {scale}".strip()): f"{letter} {scale}".strip()
               for letter in ("R", "W") for scale in ("", "K", "M", "G")}


def figure_ink(image, background, left, width, panel_height):
    """The ink of an item's figure: its pixels (3:1 against the panel) under the first clear row below
    the item's mark, as (x, y) offsets from the item's left edge."""
    ink = contrast_mask(image, background, 3)
    rows = ink.rows(left, left + width, 1, 0, panel_height)
    gap = next((y for y in range(rows[0], rows[-1]) if y not in rows), None) if rows else None
    if gap is None:
        return frozenset()
    return frozenset((x - left, y) for x in range(left, left + width) for y in range(gap + 1, panel_height)
                     if ink.holds(x, y))


@scenario
def StatusItemsAreLegibleInXfcesSquareTray(program, artifacts):
    """In xfce4-panel as a new Xfce user has it (status tray of square 22 px items), on a dark panel
    and on the same panel turned light while the program runs, each item shows its figure legibly:
    glyphs at least 9 px tall, in ink of at least 4.5:1 against the panel's own pixels. In combined
    mode, a right click on the item opens a menu that leads to each module's dropdown and then has the
    program's own entries; a module chosen there with the pointer opens its dropdown under the item,
    wholly on the screen. Ctrl+W closes the settings window, and Ctrl+, in a focused dropdown opens
    it. Where the scenario may make network namespaces (root), the program runs in one with a link
    of its own, and the network's square shows a download over that link as a figure of more than
    the idle "0"."""
    needs("openbox", "wmctrl", "xfce4-panel", "xfconf-query")
    panel_height = 26
    document = driver.preferences_document(enabled=("cpu", "memory", "network"))
    link = DownloadLink()
    try:
        with Session(program, artifacts=artifacts, screen=SCREEN, window_manager=["openbox", "--sm-disable"],
                     before_program=start_default_panel((0.2, 0.2, 0.2)), preferences=document, bus_log=True,
                     launcher=link.launcher if link.usable else ()) as session:
            square_tray_session(session, link, panel_height)
    finally:
        link.stop()


def square_tray_session(session, link, panel_height):
    marks = []
    found = check_tray_items(session, "dark", 3, panel_height, light=False, marks=marks)
    if link.usable:
        # The network's item, told by its mark (its direction over its rate); idle, its figure is
        # the one-digit "0".
        network = [index for index, mark in enumerate(marks) if mark in NETWORK_BANDS]
        check(len(network) == 1, f"no item marked with an arrow among {found}")
        left, width = found[network[0]]

        def net_figure():
            image = panel_picture(session)
            if image is None:
                return None, frozenset(), None
            background = image.pixel(image.width - 3, panel_height // 2)
            mark = item_mark(contrast_mask(image, background, 3), left, width, panel_height)
            return image, figure_ink(image, background, left, width, panel_height), mark and NETWORK_BANDS.get(mark[0])

        # Idle, the figure is the download's "0" (the download leads where both flows are even); a
        # figure that differs from it is another number: traffic shown, not the idle direction's 0.
        last = {}

        def steady():
            ink = net_figure()[1]
            same = ink and ink == last.get("ink")
            last["ink"] = ink
            return same and ink

        idle = wait_until(steady, 20, 1.5, "the network's idle figure, the same in two looks")
        link.start(150_000)
        shown = {}

        # The download shown: another number than the idle "0" under the band of the rate the link
        # received, read around each look, in three looks a second apart.
        looks = []

        def changed():
            link.read()
            shown["image"], shown["ink"], shown["band"] = net_figure()
            shown["made"] = link.rate_made()
            link.read()
            looks.append(len(shown["ink"] ^ idle) > 12 and shown["band"] == download_band(shown["made"]))
            return looks[-3:] == [True] * 3

        wait_until(changed, 60, 1, "the network's figure during a download",
                   lambda: f"{len(shown.get('ink', ()) ^ idle)} pixels differ from the idle figure, under "
                           f"\"{shown.get('band')}\", the download making {rate_text(shown.get('made'))}")
        print(f"network square: {len(shown['ink'] ^ idle)} of the figure's pixels differ from the idle \"0\", under "
              f"\"{shown['band']}\", the download making {rate_text(shown['made'])}")
        shown["image"].crop(0, 0, 200, panel_height).save_png(
            os.path.join(session.artifacts, "square-tray-net-download.png"))
        session.screenshot("net-during-a-download")
        link.stop_download()
    # The panel turns light: the items' ink follows the pixels under them.
    env = session.base_environment() | {"DISPLAY": session.display, "DBUS_SESSION_BUS_ADDRESS": session.bus_address}
    subprocess.run(["xfconf-query", "-c", "xfce4-panel", "-p", "/panels/panel-1/background-rgba",
                    *[word for _ in range(3) for word in ("-t", "double", "-s", "0.93")], "-t", "double", "-s", "1"],
                   env=env, check=True, timeout=30)
    singles = []
    places = check_tray_items(session, "light", 3, panel_height, light=True, marks=singles)
    check(len(set(singles)) == 3, "the three items' marks tell them apart")
    # Square items off: the tray still fits each picture into a box of its 22 px icons (a wide
    # picture would be drawn a third of its height), on this panel and on an 18 px one (18 px
    # boxes side by side). The items show their figures in square pictures, and say so.
    for size, square in ((26, "false"), (18, "false"), (26, "true")):
        subprocess.run(["xfconf-query", "-c", "xfce4-panel", "-p", "/plugins/plugin-6/square-icons", "-s", square],
                       env=env, check=True, timeout=30)
        subprocess.run(["xfconf-query", "-c", "xfce4-panel", "-p", "/panels/panel-1/size", "-s", str(size)],
                       env=env, check=True, timeout=30)
        if square == "false":
            wait_until(lambda: f"box of {min(size, 22)}×{min(size, 22)} px" in session.stderr_text(), 30, 0.3,
                       f"the program saying the tray's {min(size, 22)} px boxes show square pictures")

            def laid_anew():
                image = panel_picture(session)
                return image is not None and image.height == size and tray_items(
                    image, size, image.pixel(image.width - 3, size // 2)) != places

            wait_until(laid_anew, 30, 0.3, f"the tray laying out its items anew without square items ({size} px)")
            found = places = check_tray_items(session, f"light-not-square-{size}", 3, size, light=True)
            session.screenshot(f"tray-not-square-{size}", (0, 0, 400, 120))
            # Two neighbours' figures (the rows under their marks) stand farther apart than a
            # figure's own glyphs.
            image = panel_picture(session)
            ink = contrast_mask(image, image.pixel(image.width - 3, size // 2), 3)
            figures = [ink.columns(size // 2, size - 1, x0=left, x1=left + width) for left, width in found]
            for first, second in zip(figures, figures[1:]):
                within = max(b - a - 1 for columns in (first, second) for a, b in zip([columns[0]] + columns, columns))
                check(second[0] - first[-1] - 1 > within, f"figures at {first[-1]} and {second[0]} on the {size} px "
                      f"panel: {second[0] - first[-1] - 1} px apart, {within} px between a figure's glyphs")
    check_tray_items(session, "light-square-again", 3, panel_height, light=True)
    session.quit_program()
    check_tray_items(session, "empty", 0, panel_height, light=True)
    session.write_settings(session.settings() | {"preferences.v1": driver.encode_data(
        driver.preferences_document(enabled=("cpu", "memory", "network"), barMode="combined"))})
    session.app = subprocess.Popen([session.program], env=env, stdout=subprocess.DEVNULL, stderr=session.stderr_file,
                                   cwd=session.home)
    combined = []
    (left, width), = check_tray_items(session, "light-combined", 1, panel_height, light=True, marks=combined)
    # Its picture says which module's figure it shows: that module's mark.
    check(combined[0] in singles, "the combined item's mark is one of its modules'")
    # Its tooltip names each module's figures; a machine without a graphics processor has no GPU
    # figure ("GPU —") among them.
    tips = {}

    def tooltip():
        tips["text"] = item_tooltip(session, env)
        return "CPU & GPU, CPU " in tips["text"] and "Network, " in tips["text"] and tips["text"]

    text = wait_until(tooltip, 20, 0.5, "the combined item's tooltip", lambda: repr(tips.get("text")))
    print(f"combined item's tooltip: {text}")
    if not os.path.exists("/sys/class/drm") or not any(n.startswith("card") for n in os.listdir("/sys/class/drm")):
        check("GPU \u2014" not in text, f"a GPU without a graphics processor in {text!r}")
    below = (left, panel_height, 60, 60)
    before = session.capture(below)
    menu_area = (left + 2, panel_height + 2, 150, 140)

    def open_item_menu():
        session.right_click(left + width // 2, panel_height // 2)

        # The panel draws the menu (its window is the panel's): it shows below the item.
        def menu_shown():
            now = session.capture(below)
            return sum(driver.colour_distance(now.pixel(dx, dy), before.pixel(dx, dy)) > 60
                       for dx in range(0, 60, 4) for dy in range(4, 60, 4)) > 20

        wait_until(menu_shown, 20, 0.3, "a menu below the combined item")
        session.picture_at_rest(menu_area, message="the combined item's menu drawn and still")

    # The menu leads to each module's dropdown: its first three entries, one per module, each chosen
    # with the pointer. The dropdown hangs under the item, not from the entry, wholly on the screen.
    dropdowns = []
    for index in range(3):
        open_item_menu()
        if index == 0:
            session.screenshot("combined-item-menu")
        # The pointer into the menu, off the item: the panel's tooltip for the item goes.
        session.hover(left + 40, panel_height + 130)
        _, menu = session.picture_at_rest(menu_area, looks=3, message="the combined item's menu under the pointer")
        entries = text_lines(menu)
        check(len(entries) >= 3, f"the item's menu shows {len(entries)} lines of text")
        first, last = entries[index]
        session.click(left + 2 + 40, panel_height + 2 + (first + last) // 2)
        popover = session.wait_for(role="VarnelPopover", message=f"the dropdown of the menu's module {index + 1}")
        popover = session.popover_at_rest() or popover
        print(f"module {index + 1} from the menu: dropdown at {popover.x},{popover.y} {popover.width}x{popover.height}"
              f", the item at x {left}-{left + width}")
        check(popover.x <= left + width // 2 <= popover.x + popover.width,
              f"the dropdown of module {index + 1} at x {popover.x}-{popover.x + popover.width}, not under the item "
              f"at {left}-{left + width}")
        check(panel_height - 1 <= popover.y <= panel_height + 4,
              f"the dropdown of module {index + 1} at y {popover.y}, not hanging from the panel's bottom {panel_height}")
        check(popover.x >= 0 and popover.x + popover.width <= SCREEN[0] and popover.y + popover.height <= SCREEN[1],
              f"the dropdown of module {index + 1} runs off the screen: {popover}")
        dropdowns.append(session.capture((popover.x, popover.y, popover.width, min(popover.height, 200))))
        if index == 1:
            session.screenshot("combined-module-2-dropdown")
        # A click outside closes it.
        session.click(SCREEN[0] // 2, SCREEN[1] - 40)
        session.wait_gone(role="VarnelPopover", message=f"the dropdown of module {index + 1} closed by a click outside")
        settle(0.4)
    for a in range(3):
        for b in range(a + 1, 3):
            first, second = dropdowns[a], dropdowns[b]
            differs = (first.width, first.height) != (second.width, second.height) or sum(
                driver.colour_distance(first.pixel(x, y), second.pixel(x, y)) > 60
                for x in range(0, first.width, 8) for y in range(0, first.height, 8)) > 20
            check(differs, f"the menu's modules {a + 1} and {b + 1} opened the same dropdown")
    # After them and a separator, the program's own entries: a module's "… Settings…" opens the
    # settings.
    open_item_menu()
    session.key("Down", "Down", "Down", "Down", "Return")
    window = session.wait_for(predicate=driver.is_settings_window,
                              message="the settings window from the item menu's first own entry")
    session.picture_at_rest(session.settings_window, 30, message="the settings window drawn and still")
    session.screenshot("module-page-beside-the-square-tray")
    session.wait_focused(window, "the settings window")
    session.key("ctrl+w")
    session.wait_gone(predicate=lambda w: w.id == window.id, message="the settings window closed by Ctrl+W")

    # A left click opens a dropdown; Ctrl+, there opens the settings window.
    session.click(left + width // 2, panel_height // 2)
    popover = session.wait_for(role="VarnelPopover", message="the combined item's dropdown")
    session.click(popover.x + popover.width // 2, popover.y + 12)
    session.wait_focused(popover, "the combined item's dropdown")
    session.key("ctrl+comma")
    session.wait_for(predicate=driver.is_settings_window, message="the settings window from Ctrl+,")
    settle(1)
    session.screenshot("settings-from-ctrl-comma")


def flow_squares(session, panel_height):
    """The network's and the disks' squares in the panel now: {"network" or "disks": (band, figure
    rows, left, width)}, each told by the band over its figure (see NETWORK_BANDS, DISKS_BANDS);
    None while the panel can't be captured or its items are not two."""
    image = panel_picture(session)
    if image is None or image.height != panel_height:
        return None
    background = image.pixel(image.width - 3, panel_height // 2)
    found = tray_items(image, panel_height, background)
    if len(found) != 2:
        return None
    ink = contrast_mask(image, background, 3)
    squares = {"image": image}
    for left, width in found:
        mark = item_mark(ink, left, width, panel_height)
        if mark is None:
            continue
        # The figure's glyphs: the rows with ink under the band's.
        rows = ink.rows(left, left + width, 1, 0, panel_height)
        gap = next(y for y in range(rows[0], rows[-1]) if y not in rows)
        below = [y for y in rows if y > gap]
        for kind, bands in (("network", NETWORK_BANDS), ("disks", DISKS_BANDS)):
            if mark[0] in bands:
                squares[kind] = (bands[mark[0]], below[-1] - below[0] + 1 if below else 0, left, width)
    return squares


def download_band(made):
    """The band a download's square shows at the rate `made` ((low, high) bytes a second, see
    `DownloadLink.rate_made`): kilo from 950 B/s, mega from 950 kB/s. Only a rate clear of both edges
    answers one, so that the program's own sampling window, which the readings bracket but don't
    match, can't have seen another scale; None for one near an edge or not yet known."""
    if made is None:
        return None
    low, high = made
    if low >= 1.1e6:
        return "\u2193 M"
    if low >= 2e3 and high <= 0.8e6:
        return "\u2193 K"
    return None


def rate_text(made):
    return "not yet known" if made is None else f"{made[0] / 1e3:.0f}\u2013{made[1] / 1e3:.0f} kB/s"


def wait_for_band(session, panel_height, kind, bands, name, looks=2, link=None):
    """Waits until `kind`'s square shows one of `bands` over a figure at least 9 rows tall in `looks`
    captures in a row, saves the panel's left part as square-<name>.png and answers the band.

    With `link`, the square shows a download over it: each capture is bracketed by readings of what
    the link received, and a look counts only where the band is the one the rate made calls for
    (`download_band`). Where the sender could not make the rate that `bands` need in 20 s, the band
    of the rate it made is the one waited for, and said."""
    seen = {"looks": 0, "reached": False}

    def shown():
        if link:
            link.read()
        squares = flow_squares(session, panel_height)
        made = link and link.rate_made()
        if link:
            link.read()
            seen["made"] = made
            seen["reached"] = seen["reached"] or download_band(made) in bands
        seen["last"] = squares and {k: v for k, v in squares.items() if k != "image"}
        square = squares and squares.get(kind)
        if square and square[1] >= 9 and (square[0] == download_band(made) if link else square[0] in bands):
            seen["looks"] += 1
            seen["image"] = squares["image"]
            short = link and not seen["reached"] and time.monotonic() - link.started > 20 * driver.TIME_SCALE
            return seen["looks"] >= looks and (square[0] in bands or short) and square
        seen["looks"] = 0
        return None

    def detail():
        said = f"last saw {seen.get('last')}"
        if link:
            said += (f"; the download made {rate_text(seen.get('made'))} over 2-s windows of its last 6 s"
                     f" ({link.average() / 1e3:.0f} kB/s since it began)")
        return said

    band, rows, left, width = wait_until(shown, 60, 0.5, f"the {kind} square showing {' or '.join(bands)} ({name})",
                                         detail)
    seen["image"].crop(0, 0, 160, panel_height).save_png(os.path.join(session.artifacts, f"square-{name}.png"))
    made = f" at a download of {rate_text(seen['made'])}" if link else ""
    print(f"{name}: the {kind} square shows \"{band}\" over a figure {rows} rows tall, {width} px wide{made}")
    if band not in bands:
        print(f"{name}: the download could not make the rate that {' or '.join(bands)} needs on this machine: its "
              f"square shows the band of the rate it made")
    return band


# What an input opened or changed, waited for before the next input.


def popups(session):
    """The override-redirect windows (menus, pop-up lists, tooltips) mapped on the display now, any
    client's, from the top of the stacking order down: a panel draws the menus of the items it hosts
    in windows of its own."""
    x = driver._Display.of(session.display)
    found = []
    for wid in x.tree():
        attributes = x.attributes(wid)
        if attributes is None or not attributes.override_redirect or \
                attributes.map_state != driver._Display.IS_VIEWABLE:
            continue
        at = x.absolute(wid, attributes)
        if at is not None:
            window = driver.Window(wid, at[0], at[1], attributes.width, attributes.height)
            window.override_redirect = True
            found.append(window)
    return found


def popup_opened_by(session, act, what, timeout=20):
    """Does `act()` (a click) and answers the menu or pop-up list it opened, once that shows its first
    frame: an override-redirect window at least 30 px tall that was not mapped before (a tooltip is
    shorter). Keys sent before it shows go to the window under it."""
    before = {window.id for window in popups(session)}
    act()
    opened = wait_until(lambda: next((w for w in popups(session) if w.id not in before and w.height >= 30), None),
                        timeout, 0.05, what)
    session.drawn(opened)
    return opened


def choose_in_list(session, x, y, steps, what):
    """Clicks the pop-up button at (x, y), waits for its list, moves the list's highlight by `steps`
    rows (negative: up), chooses that row with Return and waits for the list to go."""
    opened = popup_opened_by(session, lambda: session.click(x, y), f"the pop-up list of {what}")
    session.key(*(["Down"] * steps if steps > 0 else ["Up"] * -steps), "Return")
    wait_until(lambda: not session.viewable(opened), 20, 0.1, f"the pop-up list of {what} closed by Return")


def picture_at_rest(session, area, what, test=None, timeout=20):
    """The picture of `area` (a window, x, y, width and height, or a function answering either) once
    two looks a fifth of a second apart (times the time scale) find it the same and in the same
    place, drawn (more than one colour: a new window shows the screen's black first) and, when given,
    passing `test`."""
    last = {}

    def still():
        place = area() if callable(area) else area
        picture = session.capture(place)
        where = (place.x, place.y) if isinstance(place, driver.Window) else tuple(place[:2])
        look = (where, picture.width, picture.height, picture.pixels)
        same = look == last.get("look")
        last["look"], last["picture"] = look, picture
        return same and len(set(picture.words())) > 1 and (test is None or test(picture)) and picture

    def seen():
        picture = last.get("picture")
        if picture is None:
            return "no look taken"
        picture.save_png(os.path.join(session.artifacts, "last-look.png"))
        return f"the last look ({picture.width}x{picture.height}) kept as last-look.png"

    return wait_until(still, timeout, 0.2 * driver.TIME_SCALE, what, seen)


def item_menu(session, module, lines=None):
    """Right-clicks the module's status item and answers its menu and the menu's picture once that is
    drawn and still, with `lines` lines of text when given (see text_lines)."""
    session.right_click(*session.item_center(module))
    menu = wait_until(session.menu, 20, 0.2, f"the {module} item's menu")
    test = None if lines is None else (lambda picture: len(text_lines(picture)) == lines)
    counted = f" with {lines} lines of text" if lines is not None else ""
    return menu, picture_at_rest(session, menu, f"the {module} item's menu drawn and still{counted}", test)


def focused_window(session):
    """The id of the window that has the keyboard focus (0 for none)."""
    answer = session.x("xdotool", "getwindowfocus", "-f", check=False).strip()
    return int(answer) if answer.isdigit() else 0


def give_focus(session, window):
    """Gives `window` the keyboard focus and waits until the display says it has it: a key sent before
    goes to the window that had it."""
    session.x("xdotool", "windowfocus", "--sync", str(window.id), check=False)

    def where():
        focused = focused_window(session)
        return f"the focus on {next((w for w in session.windows() if w.id == focused), hex(focused))}"

    wait_until(lambda: focused_window(session) == window.id, 20, 0.2, f"the keyboard focus on {window}", where)


def close_settings_window(session, window):
    """Closes the settings window `window` with Ctrl+W and waits until it is gone: a window opened
    next is not taken for it."""
    session.key("ctrl+w")
    session.wait_gone(predicate=lambda w: w.id == window.id, message="the settings window closed by Ctrl+W")


@scenario
def TwoWayRatesInXfcesSquareTrayShowWhatFlows(program, artifacts):
    """In xfce4-panel's status tray of square items, the network's and the disks' squares show the
    flow that flows, its direction and its scale over its number, at least 9 rows tall: the disks'
    square during a write-only load shows its writes ("W" and a scale over a figure); the network's,
    over a download that rises from hundreds of kB/s to MB/s, first "\u2193 K", then "\u2193 M"; its
    three-digit figure stands at least 9 rows tall in boxes of 18, 22 and 26 px. The module page,
    opened from the item's menu, marks the options that don't change the square."""
    needs("openbox", "wmctrl", "xfce4-panel", "xfconf-query", "xwd")
    document = driver.preferences_document(enabled=("network", "disks"))
    for module in document["modules"]:
        if module["kind"] == "disks":
            module["menuBar"]["text"] = "rates"
    # The stored preferences' migrations done already: the one of the disks' text would take its
    # rates back to the labelled percentage.
    migrations = {"preferences.migrations": ["2026-10-29-labeled-cpu-memory", "2026-10-29-memory-pressure-ssd",
                                             "2026-11-02-network-process-list", "2026-11-01-popover-2s"]}
    link = DownloadLink()
    try:
        with Session(program, artifacts=artifacts, screen=SCREEN, window_manager=["openbox", "--sm-disable"],
                     before_program=start_default_panel((0.2, 0.2, 0.2)), preferences=document, settings=migrations,
                     launcher=link.launcher if link.usable else ()) as session:
            flows_session(session, link)
    finally:
        link.stop()


def flows_session(session, link):
    env = session.base_environment() | {"DISPLAY": session.display, "DBUS_SESSION_BUS_ADDRESS": session.bus_address}
    panel_height = 26
    check_tray_items(session, "flows", 2, panel_height, light=False)
    # A write-only load: direct writes of a file in the scenario's own folder, nothing read back.
    path = os.path.join(session.home, "written")
    writer = subprocess.Popen(["/bin/sh", "-c", f"while :; do dd if=/dev/zero of={path} bs=1M count=64 "
                               "oflag=direct conv=notrunc status=none; done"], start_new_session=True)
    try:
        wait_for_band(session, panel_height, "disks", ("W K", "W M", "W G"), "disks-writing-22")
        session.screenshot("disks-writing", (0, 0, 400, 120))
    finally:
        os.killpg(writer.pid, 15)
        writer.wait(timeout=30)
    if not link.usable:
        print("no network namespaces here (not root, or no ip): the network's squares are not looked at")
        return
    # A download of 150 kB/s, then of 2 MB/s: the scale tells them apart. Each square is judged by
    # the rate the link received, read around each look.
    link.start(150_000)
    wait_for_band(session, panel_height, "network", ("\u2193 K",), "network-150K-22", looks=3, link=link)
    session.screenshot("network-150K", (0, 0, 400, 120))
    link.stop_download()
    link.start(2_000_000)
    wait_for_band(session, panel_height, "network", ("\u2193 M",), "network-2M-22", looks=3, link=link)
    session.screenshot("network-2M", (0, 0, 400, 120))
    link.stop_download()
    link.start(150_000)
    wait_for_band(session, panel_height, "network", ("\u2193 K",), "network-150K-again-22", looks=3, link=link)
    # The three-digit figure in boxes of 18 px (an 18 px panel) and 26 px (the tray's icons of 32
    # px on a 26 px panel), as in the 22 px ones before.
    for setting, size, box in (((("/panels/panel-1/size", "int", "18"),), 18, 18),
                               ((("/panels/panel-1/size", "int", "26"), ("/plugins/plugin-6/icon-size", "int", "32")),
                                26, 26)):
        for prop, kind, value in setting:
            subprocess.run(["xfconf-query", "-c", "xfce4-panel", "-p", prop, "-n", "-t", kind, "-s", value],
                           env=env, check=True, timeout=30)
        wait_for_band(session, size, "network", ("\u2193 K",), f"network-150K-{box}", looks=3, link=link)
        session.screenshot(f"network-150K-{box}", (0, 0, 400, 120))
    link.stop_download()
    # The module page from the item's menu: the options that don't change the square are marked.
    squares = wait_until(lambda: (lambda s: s and "network" in s and s)(flow_squares(session, 26)), 30, 0.5,
                         "the network's square")
    _, _, left, width = squares["network"]
    # The panel draws the item's menu; its first entry is the module's page.
    popup_opened_by(session, lambda: session.right_click(left + width // 2, 13), "the network item's menu")
    session.key("Down", "Return")
    session.wait_for(predicate=driver.is_settings_window, message="the network's page from its item's menu")
    session.screenshot("network-page-marked-options", settings_page_at_rest(session, "Network"))
    # A column chart without a text: the square shows the rates all the same (the chart drawn into the
    # box would be a line two rows high), and the page says so under "Text".
    session.quit_program()
    document = session.stored_preferences()
    for module in document["modules"]:
        if module["kind"] == "network":
            module["menuBar"].update(graph="bars", text="none")
    session.write_settings(session.settings() | {"preferences.v1": driver.encode_data(document)})
    session.app = subprocess.Popen([*session.launcher, session.program], env=env, stdout=subprocess.DEVNULL,
                                   stderr=session.stderr_file, cwd=session.home)
    link.start(150_000)
    session.hover(SCREEN[0] // 2, SCREEN[1] - 40)  # the panel's highlight off the item
    wait_for_band(session, 26, "network", ("\u2193 K",), "network-chart-without-text-26", looks=3, link=link)
    squares = flow_squares(session, 26)
    _, _, left, width = squares["network"]
    popup_opened_by(session, lambda: session.right_click(left + width // 2, 13), "the network item's menu again")
    session.key("Down", "Return")
    session.wait_for(predicate=driver.is_settings_window, message="the network's page again")
    session.screenshot("network-page-chart-without-text", settings_page_at_rest(session, "Network"))
    link.stop_download()


@scenario
def StatusItemsStandOutOnPanelsThatReserveNoEdge(program, artifacts):
    """Panels that leave the screen's work area alone: the items' ink stands out 4.5:1 from the
    panel on a fresh start, on a dark panel that reserves no edge ("Don't reserve space on borders")
    and on a light one that hides itself, shown by the pointer at the screen's top."""
    needs("openbox", "wmctrl", "xfce4-panel", "xfconf-query")
    panel_height = 26
    document = driver.preferences_document(enabled=("cpu", "memory", "network"))
    no_struts = '<property name="disable-struts" type="bool" value="true"/>'
    with Session(program, artifacts=artifacts, screen=SCREEN, window_manager=["openbox", "--sm-disable"],
                 before_program=start_default_panel((0.2, 0.2, 0.2), panel_settings=no_struts),
                 preferences=document) as session:
        check_tray_items(session, "no-strut-dark", 3, panel_height, light=False)
        session.quit_program()
        env = session.base_environment() | {"DISPLAY": session.display, "DBUS_SESSION_BUS_ADDRESS": session.bus_address}
        settings = [["-p", "/panels/panel-1/disable-struts", "-s", "false"],
                    ["--create", "-p", "/panels/panel-1/autohide-behavior", "-t", "uint", "-s", "2"],
                    ["-p", "/panels/panel-1/background-rgba",
                     *[word for _ in range(3) for word in ("-t", "double", "-s", "0.93")], "-t", "double", "-s", "1"]]
        for setting in settings:
            subprocess.run(["xfconf-query", "-c", "xfce4-panel", *setting], env=env, check=True, timeout=30)

        def panel_place():
            # The panel's own window (y, height), the tallest of its windows (a thin one along the
            # edge waits for the pointer), as the window manager lists it; none while it lists none.
            places = [(int(words[3]), int(words[5])) for words in map(str.split, session.x("wmctrl", "-l", "-G")
                                                                       .splitlines()) if words[-1:] == ["xfce4-panel"]]
            return max(places, key=lambda place: place[1], default=None)

        # The panel takes the settings at once and hides itself a moment later: the program starts
        # beside a hidden panel.
        wait_until(lambda: (place := panel_place()) and place[0] + place[1] <= 0, 30, 0.2,
                   "the panel to hide itself", lambda: f"the panel at {panel_place()}")
        session.app = subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL, stderr=session.stderr_file,
                                       cwd=session.home)

        entered = {}

        def reveal():
            # The hidden panel comes out under the pointer entering the screen's top edge; it is looked
            # at once it stands whole on the screen, as a user sees it. The pointer enters again only
            # where the panel stayed hidden for a while after it last entered (a pointer that left
            # at once would hide it again).
            place = panel_place()
            if place is not None and place[0] >= 0 and place[1] >= panel_height:
                return True
            if time.monotonic() - entered.get("at", 0) > 2 * driver.TIME_SCALE:
                session.x("xdotool", "mousemove", "700", str(panel_height * 3))
                session.x("xdotool", "mousemove", "700", "0")
                entered["at"] = time.monotonic()
            return False

        check_tray_items(session, "autohide-light", 3, panel_height, light=True, reveal=reveal)


@scenario
def StatusItemsStandOutOnAPanelWithoutAWindowManager(program, artifacts):
    """A dark Xfce panel on a display without a window manager (nothing publishes a work area or a
    client list): the items' ink stands out 4.5:1 from the panel's pixels, and still does once the
    panel turned light while the program runs."""
    needs("xfce4-panel", "xfconf-query", "xwd")
    panel_height = 26

    def start(session):
        folder = os.path.join(session.folder("config"), "xfce4", "xfconf", "xfce-perchannel-xml")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "xfce4-panel.xml"), "w") as f:
            f.write(xfce_default_panel((0.2, 0.2, 0.2)))
        session.panel = session.start_client(["xfce4-panel", "--disable-wm-check"])
        wait_until(lambda: panel_window(session), 30, 0.2, "the panel")

    def panel_window(session):
        # No window manager lists it: the panel's mapped window of its full height, by its class.
        x = driver._Display.of(session.display)
        for wid in x.tree():
            attributes = x.attributes(wid)
            if (attributes is not None and attributes.map_state == driver._Display.IS_VIEWABLE
                    and attributes.height >= panel_height and "xfce4-panel" in x.strings(wid, "WM_CLASS")):
                return wid
        return None

    def picture(session):
        window = panel_window(session)
        if window is None:
            return None
        capture = subprocess.run(["xwd", "-id", str(window), "-silent"], env={"DISPLAY": session.display},
                                 stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=30)
        return driver.decode_xwd(capture.stdout) if capture.returncode == 0 else None

    document = driver.preferences_document(enabled=("cpu", "memory", "network"))
    with Session(program, artifacts=artifacts, screen=SCREEN, before_program=start, preferences=document) as session:
        check_tray_items(session, "no-window-manager-dark", 3, panel_height, light=False, picture=picture)
        env = session.base_environment() | {"DISPLAY": session.display, "DBUS_SESSION_BUS_ADDRESS": session.bus_address}
        subprocess.run(["xfconf-query", "-c", "xfce4-panel", "-p", "/panels/panel-1/background-rgba",
                        *[word for _ in range(3) for word in ("-t", "double", "-s", "0.93")], "-t", "double", "-s", "1"],
                       env=env, check=True, timeout=30)
        check_tray_items(session, "no-window-manager-light", 3, panel_height, light=True, picture=picture)


@scenario
def StatusItemsTooSmallInThePanelGoToTheStripAndThePageSaysWhy(program, artifacts):
    """An 18 px Xfce panel whose icon size is fitted to it (icon size 0), its status tray taking the
    panel's icon size ("Adjust size automatically", the tray's icon size 0): the tray shows items in
    square boxes of 12 px, too small for a legible figure. The items are in the program's own strip (the program says so once on its standard
    error), which lies below the panel, covering none of it: the panel's "Applications" button
    still opens its menu. The Menu Bar page says why under its instruction."""
    needs("openbox", "wmctrl", "xfce4-panel")
    document = driver.preferences_document(enabled=("cpu", "memory", "network"))
    with Session(program, artifacts=artifacts, screen=SCREEN, window_manager=["openbox", "--sm-disable"],
                 before_program=start_default_panel((0.2, 0.2, 0.2), icon_size=0, size=18, applications=True,
                                                    tray_settings='<property name="icon-size" type="int" value="0"/>'),
                 preferences=document) as session:
        wait_until(lambda: "too small for a legible figure" in session.stderr_text(), 60, 0.3,
                   "the program saying the panel's boxes are too small")
        check("boxes of 12 px" in session.stderr_text(), "the refusal names the panel's 12 px boxes")
        # The setting that brings the items back: the 18 px row fits only 12 px icons.
        check("a panel row size of 20 px or more brings them back" in session.stderr_text(),
              "the refusal names the panel's row size to set")
        session.item_center("memory")
        # In the desktop's appearance (no portal says one), the strip below the dark panel is dark.
        check_strip(session, "dark")
        panel = next(line.split()[2:6] for line in session.x("wmctrl", "-l", "-G").splitlines()
                     if line.endswith("xfce4-panel"))
        panel_y, panel_bottom = int(panel[1]), int(panel[1]) + int(panel[3])
        strip = wait_until(lambda: (s := session.strip()) and s.y >= panel_bottom and s, 20, 0.2,
                           "the strip below the panel", lambda: f"panel {panel}, strip at {session.strip()}")
        check(strip.x == 0 and strip.width == SCREEN[0], f"the strip across the screen: {strip}")
        # The panel's leftmost button opens the applications menu below it.
        below = (0, strip.bottom, 120, 120)
        before = session.capture(below)
        session.click(8, (panel_y + panel_bottom) // 2)

        def menu_shown():
            now = session.capture(below)
            return sum(driver.colour_distance(now.pixel(dx, dy), before.pixel(dx, dy)) > 60
                       for dx in range(0, 120, 6) for dy in range(0, 120, 6)) > 20

        wait_until(menu_shown, 20, 0.3, "the panel's applications menu")
        settle(0.5)  # for the picture alone: the menu may still be filling in
        session.screenshot("strip-below-a-small-panel-applications-open")
        # Gone before the next click: an open menu takes the click for itself.
        session.key("Escape")
        wait_until(lambda: not menu_shown(), 20, 0.3, "the panel's applications menu closed by Escape")
        window = open_menu_bar_page(session)
        session.screenshot("menu-bar-page-items-in-the-strip")
        check(window.height > 300, f"the Menu Bar page {window}")


@scenario
def ThePanelPagesAdviceFollowsThePanelsSettings(program, artifacts):
    """An 18 px Xfce panel whose icons are fitted to it, its status tray taking their size: boxes of
    12 px, the items in the strip, and the Panel page advises a row of at least 20 px. The panel's
    icon size set to 12 px and its row to 26 px with xfconf-query, as a user does, while no page is
    shown: the panel grows, the box stays 12 px, and the page, opened again, advises the icon size
    (the program's standard error says so too). The tray's own icon size set to 12 px while the page
    is shown: the page advises the tray's. That advice followed (a fixed 16 px): the items are back in
    the panel and the page advises nothing."""
    needs("openbox", "wmctrl", "xfce4-panel", "xfconf-query")
    document = driver.preferences_document(enabled=("cpu", "memory", "network"))
    with Session(program, artifacts=artifacts, screen=SCREEN, window_manager=["openbox", "--sm-disable"],
                 before_program=start_default_panel((0.2, 0.2, 0.2), icon_size=0, size=18,
                                                    tray_settings='<property name="icon-size" type="int" value="0"/>'),
                 preferences=document, accessibility=True) as session:
        env = session.base_environment() | {"DISPLAY": session.display, "DBUS_SESSION_BUS_ADDRESS": session.bus_address}

        def panel_height():
            return next((int(line.split()[5]) for line in session.x("wmctrl", "-l", "-G").splitlines()
                         if line.endswith("xfce4-panel")), None)

        def set_panel(prop, value):
            subprocess.run(["xfconf-query", "-c", "xfce4-panel", "-p", prop, "-s", value], env=env, check=True,
                           timeout=30)

        # The panel runs with its settings: one that can't reach the settings daemon has rows of its own.
        wait_until(lambda: panel_height() == 18, 30, 0.3, "the panel 18 px tall", lambda: f"{panel_height()} px")
        wait_until(lambda: "too small for a legible figure" in session.stderr_text(), 60, 0.3,
                   "the program saying the panel's boxes are too small")
        session.item_center("memory")

        def advice():
            return next((name for name in session.accessible_names()
                         if name.startswith("The desktop\u2019s panel shows status items too small")), "")

        def page_advises(words, shot):
            wait_until(lambda: words in advice(), 30, 0.5, f"the Panel page advising \u201c{words}\u201d",
                       lambda: advice() or session.accessible_names()[:40])
            session.screenshot(shot, settings_page_at_rest(session, "Panel", state="drawn with its advice"))

        window = open_menu_bar_page(session)
        page_advises("make its Row size at least 20 px", "panel-page-advises-the-row")
        session.key("ctrl+w")
        session.wait_gone(predicate=lambda w: w.id == window.id, message="the settings window closed by Ctrl+W")
        set_panel("/panels/panel-1/icon-size", "12")
        set_panel("/panels/panel-1/size", "26")
        wait_until(lambda: panel_height() == 26, 30, 0.3, "the panel 26 px tall", lambda: f"{panel_height()} px")
        wait_until(lambda: "a panel icon size of 16 px or more brings them back" in session.stderr_text(), 30, 0.3,
                   "the program naming the panel's icon size", lambda: session.stderr_text()[-600:])
        told = [line for line in session.stderr_text().splitlines() if "a panel icon size of 16 px" in line]
        check("boxes of 12 px" in told[-1], f"the boxes stay 12 px: {told[-1]}")
        window = open_menu_bar_page(session)
        page_advises("make its Icon size at least 16 px", "panel-page-advises-the-icon-size")
        check("Row size" not in advice(), f"the page still advises the row: {advice()}")
        set_panel("/plugins/plugin-6/icon-size", "12")
        page_advises("give its Status Tray a fixed icon size of at least 16 px", "panel-page-advises-the-tray")
        # The advice is true: followed, it brings the items back into the panel.
        set_panel("/plugins/plugin-6/icon-size", "16")
        wait_until(lambda: session.strip() is None and len(panel_ink(session, 26)) > 20, 30, 0.5,
                   "the items back in the panel, the strip gone", lambda: session.stderr_text()[-600:])
        wait_until(lambda: not advice() and session.settings_window(), 30, 0.5,
                   "the shown Panel page advising nothing", advice)
        session.screenshot("items-back-in-the-panel")
        check(session.app.poll() is None, f"the program ended with status {session.app.returncode}")


# Weather.

WEATHER_SUPPORT = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(driver.HERE))), "Weather")
DAY_FILES = os.path.join(os.path.dirname(WEATHER_SUPPORT), "Platform", "Linux", "Tests", "Support", "day_files.py")
OSLO = {"id": "6E1C5B2A-0000-4000-8000-0000000000B1", "name": "Oslo", "detail": "Oslo, Norway",
        "shortLabel": "OSL", "latitude": 59.91386, "longitude": 10.75, "altitude": 23,
        "timeZoneID": "Europe/Oslo", "origin": "city"}


class ForecastPeer:
    """MET Norway's forecast host on loopback (met_norway_peer.py, its forecasts moved to the current
    hour), with its hit log."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="varnel-e2e-forecast-")
        script = os.path.join(WEATHER_SUPPORT, "Service", "Tests", "Support", "met_norway_peer.py")
        self.process = subprocess.Popen(["/usr/bin/python3", script, self.folder, "--now"], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, text=True)
        ready = self.process.stdout.readline().split()
        check(len(ready) == 4 and ready[0] == "ready", f"the forecast peer did not start: {ready}")
        self.port, self.ca_file = int(ready[1]), ready[3]

    def environment(self):
        """The program's environment that sends its forecast requests here (the test hooks' routing)."""
        return {"VARNEL_WEATHER_CONNECT_TO": f"api.met.no={self.port}", "VARNEL_WEATHER_CA_FILE": self.ca_file,
                "ASAN_OPTIONS": "detect_leaks=0"}

    def hits(self):
        try:
            with open(os.path.join(self.folder, "hits.log")) as log:
                return [line.rstrip("\n") for line in log]
        except FileNotFoundError:
            return []

    def stop(self):
        self.process.stdin.close()
        self.process.terminate()
        self.process.wait(timeout=30)
        shutil.rmtree(self.folder, ignore_errors=True)


def program_with_contact(program, folder):
    """The program as a hard link in `folder` beside a package record that names a contact (the
    forecast host refuses requests whose User-Agent names none), and its resources."""
    return program_with_record(program, folder, {"identifier": "com.ostrand.VarnelZuvuz", "shortVersion": "0.1.0",
                                                 "contact": "e2e@varnel.test"})


def oslo_preferences(enabled, bar_format):
    """Stored preferences showing the modules `enabled`, with weather on for Oslo alone (metric) in the
    menu bar style `bar_format`."""
    weather = {"isEnabled": True, "provider": "metNorway", "locations": [OSLO],
               "primaryLocationID": OSLO["id"], "intervalMinutes": 60,
               "units": {"temperature": "celsius", "speed": "kilometresPerHour", "pressure": "hectopascals",
                         "distance": "kilometres"},
               "barFormat": bar_format}
    return driver.preferences_document(enabled=enabled, weather=weather)


def morning_cache(session, place, temperature):
    """Stores, before the start, the weather cache a run of the program earlier today left for
    `place`: a report fetched three hours ago that holds the forecast's hour at the start of the
    place's day (at `temperature` °C). A report fetched now begins at the current hour; only with the
    hours seen since the day began do the day's high and low cover the whole day, so that the
    strip's item shows them also in the afternoon."""
    import zoneinfo
    reference = datetime.datetime(2001, 1, 1, tzinfo=datetime.timezone.utc)
    now = datetime.datetime.now(datetime.timezone.utc)
    day_start = now.astimezone(zoneinfo.ZoneInfo(place["timeZoneID"])).replace(hour=0, minute=0, second=0,
                                                                                microsecond=0)
    fetched = (now - datetime.timedelta(hours=3) - reference).total_seconds()
    start = (day_start - reference).total_seconds()
    report = {"locationID": place["id"], "provider": "metNorway", "fetchedAt": fetched, "validUntil": fetched,
              "current": {"time": fetched, "condition": "cloudy", "isDaylight": False, "temperature": temperature,
                          "apparentTemperatureIsComputed": False},
              "hourly": [{"time": start, "condition": "cloudy", "isDaylight": False, "temperature": temperature,
                          "humidity": 0.8}],
              "daily": [], "steps": []}
    folder = os.path.join(session.folder("cache"), driver.IDENTIFIER)
    os.makedirs(folder, mode=0o700, exist_ok=True)
    with open(os.path.join(folder, "weather.json"), "w", encoding="utf-8") as file:
        json.dump({"reports": [report], "language": "en", "version": 2}, file, separators=(",", ":"))


def tall_ink_runs(image, background, height=6):
    """The runs of neighbouring columns of `image` that each hold at least `height` pixels away from
    `background`: one per glyph or symbol of a status item's picture, where a dash (a missing value)
    makes none."""
    runs, inside = 0, False
    for x in range(image.width):
        tall = sum(1 for y in range(image.height) if driver.colour_distance(image.pixel(x, y), background) > 80)
        if tall >= height and not inside:
            runs += 1
        inside = tall >= height
    return runs


def wait_for_forecast_in_item(session):
    """Waits until the strip's weather item shows the forecast: the symbol and the figures of the
    temperature, three runs of ink or more. Answers the strip."""
    strip = session.wait_for_strip()
    background = session.pixel(strip.x + 2, strip.y + strip.height // 2)

    def item_picture():
        left, width = session.status_items()["weather"]
        return session.capture((left, strip.y, width, strip.height))

    wait_until(lambda: tall_ink_runs(item_picture(), background) >= 3, 30, 0.3,
               "the forecast's temperature in the weather item")
    return strip


def last_group_ink_rows(image, background, gap=5):
    """The rows of `image` in its top and in its bottom half that hold ink within its last group of
    columns with ink (groups are apart by at least `gap` columns without): a stacked part's two
    figures fill a figure's height in each half, its two dashes a row or two."""
    inked = [x for x in range(image.width)
             if any(driver.colour_distance(image.pixel(x, y), background) > 80 for y in range(image.height))]
    if not inked:
        return 0, 0
    first = len(inked) - 1
    while first > 0 and inked[first] - inked[first - 1] <= gap:
        first -= 1
    columns = range(inked[first], inked[-1] + 1)
    rows = [y for y in range(image.height)
            if any(driver.colour_distance(image.pixel(x, y), background) > 80 for x in columns)]
    middle = image.height // 2
    return len([y for y in rows if y < middle]), len([y for y in rows if y >= middle])


@scenario
def StripShowsTheForecastFromTheHost(program, artifacts):
    """With weather on for Oslo in the style "Icon, temperature, high and low", the strip's weather item
    of the running program shows the forecast MET Norway's loopback host sends (reached through the test
    hooks' routing): once the host has answered, the item holds the symbol and the figures of the
    temperature, high and low (a column run of ink of a figure's height each, where a missing value's
    dash makes none; the high over the low fill both halves of the item's last group of ink, where
    their dashes fill two rows each). The program starts with the cache a run earlier today left (the
    hour at the day's start, no days): a forecast fetched in the afternoon alone covers only the rest
    of the day, whose high and low the item leaves out. The strip and the item are kept as screenshots
    for a reviewer."""
    peer = ForecastPeer()
    folder = tempfile.mkdtemp(prefix="varnel-e2e-program-")
    try:
        linked = program_with_contact(program, folder)
        session = Session(linked, artifacts=artifacts, screen=SCREEN, environment=peer.environment(),
                          preferences=oslo_preferences(("weather",), "iconTemperatureHighLow"))
        morning_cache(session, OSLO, 15.0)
        with session:
            wait_until(lambda: [h for h in peer.hits() if h.startswith("hit GET ")], 60, 0.3,
                       "a forecast request at the peer")
            strip = session.wait_for_strip()
            background = session.pixel(strip.x + 2, strip.y + strip.height // 2)

            def item_picture():
                left, width = session.status_items()["weather"]
                return session.capture((left, strip.y, width, strip.height))

            # The symbol and the figures of 15° (neighbouring figures may touch): at least three runs, where
            # the missing values' thermometer and dashes make one or two. The degree sign is shorter than
            # a figure and makes none. Then the high over the low: a figure's height of rows in each half.
            def shows_forecast():
                picture = item_picture()
                top, bottom = last_group_ink_rows(picture, background)
                return tall_ink_runs(picture, background) >= 3 and top >= 6 and bottom >= 6

            wait_until(shows_forecast, 30, 0.3, "the forecast's figures, high and low in the weather item")
            session.screenshot("strip-with-the-forecast", strip)
            picture = item_picture()
            picture.save_png(os.path.join(artifacts, "weather-item.png"))
            print(f"weather item {picture.width}x{picture.height} px, {tall_ink_runs(picture, background)} runs of "
                  f"ink, {last_group_ink_rows(picture, background)} rows of ink in the halves of its last group")
            check(len([h for h in peer.hits() if h.startswith("hit GET ")]) == 1,
                  f"more than one request: {peer.hits()}")
    finally:
        peer.stop()
        shutil.rmtree(folder, ignore_errors=True)


@scenario
def WeatherSettingsPageShowsTheForm(program, artifacts):
    """With weather off and no place, the settings window's weather page (reached from the CPU
    dropdown's "Settings" and the sidebar) shows the weather form; its "Show weather" switch turns
    weather on and a place entered as coordinates is added, after which the stored preferences (read
    by Python's json) hold weather on with that place, MET Norway's loopback host is asked for its
    forecast, and further down the form shows the preview of the status item. Screenshots of each step
    are kept for a reviewer."""
    weather = {"isEnabled": False, "provider": "metNorway", "locations": [], "intervalMinutes": 60,
               "units": {"temperature": "celsius", "speed": "kilometresPerHour", "pressure": "hectopascals",
                         "distance": "kilometres"},
               "barFormat": "iconAndTemperature"}
    peer = ForecastPeer()
    folder = tempfile.mkdtemp(prefix="varnel-e2e-program-")
    try:
        linked = program_with_contact(program, folder)
        with Session(linked, artifacts=artifacts, screen=SCREEN, environment=peer.environment(),
                     preferences=driver.preferences_document(enabled=("cpu", "weather"), weather=weather)) as session:
            session.wait_for_strip()
            session.open_popover("cpu")
            session.click_footer_settings(dropdown_at_rest(session))
            session.wait_for(predicate=driver.is_settings_window, timeout=30, message="the settings window")
            settings = settings_page_at_rest(session, "CPU")
            # The sidebar's "Weather", the last module.
            session.click(settings.x + 70, settings.y + 302)
            settings = settings_page_at_rest(session, "Weather", settings)
            session.screenshot("weather-off", settings)
            check(not (session.stored_preferences() or {}).get("weather", {}).get("isEnabled"),
                  "weather is on before the switch")

            # "Show weather", the form's first row: the rest of the form follows it, laid out before
            # the next click is aimed at it.
            session.click(settings.x + 660, settings.y + 75)
            wait_until(lambda: (session.stored_preferences() or {}).get("weather", {}).get("isEnabled"), 20, 0.3,
                       "weather on in the stored preferences")
            settings = settings_page_at_rest(session, "Weather", settings, state="with its form, drawn and still")
            session.screenshot("weather-on", settings)
            check(not [h for h in peer.hits() if h.startswith("hit GET ")], f"a request without a place: {peer.hits()}")
            # "Enter Coordinates" under "Add location" opens the coordinate fields (the privacy note
            # above takes seven lines, naming the contact the requests carry; the locations' note two).
            session.click(settings.x + 312, settings.y + 384)
            settings = settings_page_at_rest(session, "Weather", settings, state="with the coordinate fields")
            session.screenshot("coordinates-open", settings)
            for (x, y), text in (((585, 417), "Cabin"), ((585, 452), "59.9"), ((585, 487), "10.75")):
                session.click(settings.x + x, settings.y + y)
                session.key("ctrl+a")
                session.type(text)
            # The "Add" button follows the longitude field.
            session.key("Tab")
            session.key("space")

            def stored_places():
                return (session.stored_preferences() or {}).get("weather", {}).get("locations", [])

            places = wait_until(stored_places, 20, 0.3, "a place in the stored preferences")
            check(len(places) == 1 and places[0]["name"] == "Cabin" and abs(places[0]["latitude"] - 59.9) < 1e-6,
                  f"the stored places: {places}")
            wait_until(lambda: [h for h in peer.hits() if h.startswith("hit GET ") and "lat=59.9&" in h], 60, 0.3,
                       "the place's forecast request at the peer")
            settings = settings_page_at_rest(session, "Weather", state="with the place, drawn and still")
            session.screenshot("place-added", settings)
            # Further down, the wheel over the rows' titles (over a picker it would turn the picker): the
            # service, the interval, and the style with the preview of the place's forecast.
            session.scroll(settings.x + 330, settings.y + settings.height // 2, 12)
            settings = settings_page_at_rest(session, "Weather", settings, state="scrolled and still")
            session.screenshot("weather-settings-further-down", settings)
            stored = session.stored_preferences()["weather"]
            check(stored["isEnabled"] and stored["barFormat"] == "iconAndTemperature"
                  and stored["primaryLocationID"] == places[0]["id"], f"the stored weather settings: {stored}")
    finally:
        peer.stop()
        shutil.rmtree(folder, ignore_errors=True)


@scenario
def WeatherComesFromTheForecastHost(program, artifacts):
    """With weather on for Oslo, the running program asks MET Norway's forecast host (a loopback peer
    reached through the test hooks' routing) for the place, records the accepted report's observation
    in the disk history (read back by the independent day-file reader) and at quit keeps the report in
    its cache file, which Python's json reads. Screenshots of the status item and the dropdown are kept
    for a reviewer."""
    peer = ForecastPeer()
    folder = tempfile.mkdtemp(prefix="varnel-e2e-program-")
    try:
        linked = program_with_contact(program, folder)
        with Session(linked, artifacts=artifacts, screen=SCREEN, environment=peer.environment(),
                     preferences=oslo_preferences(("cpu", "weather"), "iconAndTemperature"),
                     settings={"preferences.diskHistory.enabled": True}) as session:
            hits = wait_until(lambda: [h for h in peer.hits() if h.startswith("hit GET ")], 60, 0.3,
                              "a forecast request at the peer")
            check(hits[0].startswith("hit GET /weatherapi/locationforecast/2.0/complete?lat=59.91&lon=10.75"),
                  f"unexpected request {hits[0]}")
            agents = [h for h in peer.hits() if h.startswith("agent ")]
            check(agents and agents[0].endswith("(+e2e@varnel.test)"), f"the request's agent: {agents}")
            # The answer shown: the symbol and the figures of the temperature, three runs of ink or more.
            wait_for_forecast_in_item(session)
            session.screenshot("strip-with-weather")
            session.open_popover("weather")
            session.screenshot("weather-dropdown", dropdown_at_rest(session))
            session.close_popover()
            status, _ = session.quit_program()
            check(status == 0, f"the program ended with status {status}")
            cache = os.path.join(session.folder("cache"), "com.ostrand.VarnelZuvuz", "weather.json")
            check(os.path.exists(cache), "no cache file after quit")
            reader = os.path.join(WEATHER_SUPPORT, "Store", "Tests", "Support", "cache_file.py")
            verdict = subprocess.run(["/usr/bin/python3", reader, cache], stdout=subprocess.PIPE, text=True,
                                     check=True).stdout.strip()
            print("cache file: " + verdict)
            check(verdict.startswith("ok ") and OSLO["id"] in verdict, f"the cache file: {verdict}")
            check(len([h for h in peer.hits() if h.startswith("hit GET ")]) == 1,
                  f"more than one request: {peer.hits()}")
            # The accepted report's observation is in a day file, as the place's series, read back by
            # the independent reader.
            history = os.path.join(session.folder("data"), "com.ostrand.VarnelZuvuz", "History")
            series = "weather." + OSLO["id"].lower() + ".temperature"
            found = []
            for name in day_file_names(history):
                day = (datetime.date(int(name[:4]), int(name[4:6]), int(name[6:8])) - datetime.date(1970, 1, 1)).days
                lines = subprocess.run(["/usr/bin/python3", DAY_FILES, "decode", os.path.join(history, name),
                                        str(day)], stdout=subprocess.PIPE, text=True, check=True).stdout.splitlines()
                columns = [line.split()[1] for line in lines if line.startswith("column ")]
                if series in columns:
                    column = columns.index(series)
                    for line in lines:
                        if line.startswith("record "):
                            mean = line.split()[3 + 3 * column]
                            if mean != "nan":
                                found.append((name, mean))
            print(f"day files with {series}: {found}")
            check(found, f"no day file holds {series}")
    finally:
        peer.stop()
        shutil.rmtree(folder, ignore_errors=True)


def day_file_names(folder):
    """The names of the day files ("<yyyymmdd>-<part>.vnh") in the history folder `folder`, sorted;
    none without the folder. The program writes each day file as a temporary file first, named with
    a leading dot, which a listing made meanwhile finds too: it is passed over."""
    try:
        names = os.listdir(folder)
    except FileNotFoundError:
        return []
    return sorted(name for name in names if not name.startswith(".") and name.endswith(".vnh") and name[:8].isdigit())


def program_with_record(program, folder, record):
    """The program as a hard link in `folder` beside the package record `record` and its resources."""
    linked = os.path.join(folder, os.path.basename(program))
    try:
        os.link(program, linked)
    except OSError:
        shutil.copy2(program, linked)
    with open(os.path.join(folder, "Info.json"), "w") as f:
        json.dump(record, f)
    resources = os.path.join(os.path.dirname(program), "Weather.resources")
    if os.path.isdir(resources):
        os.symlink(resources, os.path.join(folder, "Weather.resources"))
    return linked


def refresh_button(session, popover):
    """Scrolls the weather dropdown to its end and answers where its footer's "Refresh" is (the left
    end of the row whose right end is "Settings") once the dropdown stands still there."""
    session.scroll(popover.x + popover.width // 2, popover.y + popover.height // 2, 40)
    popover = dropdown_at_rest(session)
    return popover.x + 45, popover.bottom - 22


class MeteredNetworkManager:
    """A dbus-daemon of the scenario's own standing in for the system bus, with the fake NetworkManager
    (Platform/Linux/Tests/Support/fake_network_manager.py) on it saying the connection is metered; its
    questions are logged."""

    def __init__(self, folder):
        self.log = os.path.join(folder, "network-manager.log")
        self.bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"],
                                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.address = self.bus.stdout.readline().decode().strip()
        check(self.address, "the private system bus did not start")
        script = os.path.join(os.path.dirname(WEATHER_SUPPORT), "Platform", "Linux", "Tests", "Support",
                              "fake_network_manager.py")
        self.manager = subprocess.Popen(["/usr/bin/python3", script, "1", "70"], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, text=True,
                                        env={"DBUS_SYSTEM_BUS_ADDRESS": self.address,
                                             "FAKE_NETWORK_MANAGER_LOG": self.log})
        check(self.manager.stdout.readline().strip() == "ready", "the fake NetworkManager did not start")

    def metered_questions(self):
        """How often NetworkManager was asked whether the connection is metered."""
        try:
            with open(self.log) as log:
                return sum(1 for line in log if line.strip() == "Get Metered")
        except FileNotFoundError:
            return 0

    def stop(self):
        for process in (self.manager, self.bus):
            process.terminate()
            process.wait(timeout=30)


@scenario
def WeatherIsAskedOnlyWithAContactAndNotOverAMeteredNetwork(program, artifacts):
    """MET Norway's loopback host refuses (403) every request whose User-Agent names no contact.
    1. The program whose package record names a contact asks for Oslo's forecast with the exact
       identification "VarnelZuvuz/0.1.0 (+e2e@varnel.test)" and shows it in the strip.
    2. The same program with a record that names no contact (and none in its environment) asks for
       nothing: it says so once on standard error, and its weather dropdown and weather settings page
       say in one sentence how to give one (screenshots for a reviewer).
    3. With the contact in the run's environment (VARNEL_SERVICE_CONTACT) and a NetworkManager on its
       system bus that says the connection is metered, two passes of the schedule (the start and a
       restart, each asking NetworkManager) send nothing; the dropdown's Refresh sends one request,
       which names that contact."""
    peer = ForecastPeer()
    folder = tempfile.mkdtemp(prefix="varnel-e2e-program-")
    network = None
    try:
        def requests():
            return [h for h in peer.hits() if h.startswith("hit GET ")]

        def agents():
            return [h for h in peer.hits() if h.startswith("agent ")]

        preferences = oslo_preferences(("cpu", "weather"), "iconAndTemperature")
        os.makedirs(os.path.join(folder, "named"))
        named = program_with_contact(program, os.path.join(folder, "named"))
        with Session(named, artifacts=os.path.join(artifacts, "with-contact"), screen=SCREEN,
                     environment=peer.environment(), preferences=preferences) as session:
            wait_until(requests, 60, 0.3, "a forecast request at the peer")
            check(agents() == ["agent VarnelZuvuz/0.1.0 (+e2e@varnel.test)"], f"the requests' agents: {agents()}")
            print("the peer's log: " + agents()[0])
            strip = wait_for_forecast_in_item(session)
            session.screenshot("strip-with-the-forecast", strip)

        os.makedirs(os.path.join(folder, "anonymous"))
        anonymous = program_with_record(program, os.path.join(folder, "anonymous"),
                                        {"identifier": "com.ostrand.VarnelZuvuz", "shortVersion": "0.1.0"})
        before = len(requests())
        with Session(anonymous, artifacts=os.path.join(artifacts, "without-contact"), screen=SCREEN,
                     environment=peer.environment(), preferences=preferences) as session:
            wait_until(lambda: "no forecast is asked for" in session.stderr_text(), 30, 0.3,
                       "the note that no forecast is asked for")
            session.open_popover("weather")
            session.screenshot("weather-dropdown-without-contact", dropdown_at_rest(session))
            session.close_popover()
            session.open_popover("cpu")
            session.click_footer_settings(dropdown_at_rest(session))
            session.wait_for(predicate=driver.is_settings_window, timeout=30, message="the settings window")
            settings = settings_page_at_rest(session, "CPU")
            session.click(settings.x + 70, settings.y + 302)  # the sidebar's "Weather", the last module
            settings = settings_page_at_rest(session, "Weather", settings)
            # Down to the service, whose footer says it (the wheel over the rows' titles).
            session.scroll(settings.x + 330, settings.y + settings.height // 2, 6)
            settings = settings_page_at_rest(session, "Weather", settings, state="scrolled and still")
            session.screenshot("weather-settings-without-contact", settings)
            check(len(requests()) == before, f"a request without a contact: {peer.hits()}")
            lines = [l for l in session.stderr_text().splitlines() if "no forecast is asked for" in l]
            print("standard error: " + lines[0])

        network = MeteredNetworkManager(folder)
        environment = peer.environment() | {"DBUS_SYSTEM_BUS_ADDRESS": network.address,
                                            "VARNEL_SERVICE_CONTACT": "e2e-run@varnel.test"}
        with Session(anonymous, artifacts=os.path.join(artifacts, "metered"), screen=SCREEN,
                     environment=environment, preferences=preferences) as session:
            for passes in (1, 2):
                if passes == 2:
                    session.restart()
                    session.wait_for_strip()
                wait_until(lambda: network.metered_questions() >= passes, 30, 0.3,
                           f"the schedule's pass {passes} asking NetworkManager")
                # Time for a request that the answer would let through (it says nothing when it holds one).
                settle(2)
                check(len(requests()) == before, f"a request over the metered network: {peer.hits()}")
            print(f"{network.metered_questions()} passes held on the metered network, no request")
            session.open_popover("weather")
            popover = dropdown_at_rest(session)
            session.screenshot("weather-dropdown-metered", popover)
            image = session.capture(popover)
            image.save_png(os.path.join(artifacts, "metered", "dropdown.png"))
            session.click(*refresh_button(session, popover))
            wait_until(lambda: len(requests()) == before + 1, 30, 0.3, "the Refresh's request at the peer")
            # Time for a second request, which would follow the first at once.
            settle(2)
            check(len(requests()) == before + 1, f"more than one request after Refresh: {peer.hits()}")
            check(agents()[-1] == "agent VarnelZuvuz/0.1.0 (+e2e-run@varnel.test)",
                  f"the Refresh's agent: {agents()[-1]}")
            session.screenshot("weather-dropdown-after-refresh", session.popover())
    finally:
        if network:
            network.stop()
        peer.stop()
        shutil.rmtree(folder, ignore_errors=True)


@scenario
def WeatherSampleDayPanelWithoutNetwork(program, artifacts):
    """A measurement run on the weather sample with `-openPopover weather -openSidePanel YES` opens the
    sample's first day beside the dropdown (the day panel, with its cards), says so on standard error,
    and connects to no port 443
    (the program runs under `strace -D -f -e trace=connect`, the tracer detached so that the program
    keeps the process id the driver knows)."""
    import datetime
    import zoneinfo
    folder = tempfile.mkdtemp(prefix="varnel-e2e-strace-")
    try:
        log = os.path.join(folder, "connect.log")
        wrapper = os.path.join(folder, "run")
        with open(wrapper, "w") as f:
            f.write(f'#!/bin/sh\nexec /usr/bin/strace -D -f -qq -e trace=connect -o {log} {os.path.abspath(program)} "$@"\n')
        os.chmod(wrapper, 0o755)
        madrid = zoneinfo.ZoneInfo("Europe/Madrid")
        with Session(wrapper, arguments=["-openPopover", "weather", "-openSidePanel", "YES"], artifacts=artifacts,
                     screen=SCREEN, environment={"ASAN_OPTIONS": "detect_leaks=0"}) as session:
            line = wait_until(lambda: [l for l in session.stderr_text().splitlines()
                                       if l.startswith("Varnel: -openSidePanel: weather, ")], 90, 0.3,
                              "the side panel request's line")[0]
            today = datetime.datetime.now(madrid).replace(hour=0, minute=0, second=0, microsecond=0)
            expected = today.astimezone(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M:%S +0000")
            check(line == "Varnel: -openSidePanel: weather, " + expected, f"the line: {line!r}, not {expected}")
            panel = wait_until(session.side_panel, 30, 0.1, "the day panel")
            session.drawn(panel)

            # The day panel's content: 340 wide, as tall as its cards allow, lines of text all the way
            # down, and the teal columns of its wind graph. On a busy machine the window can be mapped
            # a while before its cards are drawn: its lines of text are waited for.
            def text_rows(picture):
                return picture.rows_where(lambda r, g, b: max(r, g, b) < 110, minimum=3)

            def drawn_with_text():
                shown = session.side_panel()
                picture = shown and session.capture(shown)
                return picture and len(text_rows(picture)) > 150 and shown

            try:
                panel = wait_until(drawn_with_text, 30, 0.2, "the day panel's lines of text")
            finally:
                session.screenshot("sample-day-panel")
            picture = session.screenshot("sample-day-panel-alone", window=panel)
            check(panel.width == 340, f"the day panel is {panel.width} wide, not 340")
            check(panel.height > 400, f"the day panel is only {panel.height} high")
            text = text_rows(picture)
            check(len(text) > 150, f"only {len(text)} rows of text in the day panel")
            # In the last hour of Madrid's day the graph holds that hour's column alone, 5 pixels wide.
            teal = picture.rows_where(lambda r, g, b: g > r + 80 and b > r + 60, minimum=4)
            check(teal, "no wind graph in the day panel")
            popover = session.popover()
            check(popover is not None, "no weather dropdown")
            check(panel.x >= popover.x + popover.width - 2 or panel.x + panel.width <= popover.x + 2,
                  f"the panel {panel} does not stand beside the dropdown {popover}")
        with open(log) as f:
            connects = [l for l in f if "connect(" in l]
        https = [l for l in connects if "htons(443)" in l]
        check(not https, f"connections to port 443: {https}")
        print(f"connect calls: {len(connects)}, none to port 443")
        print(f"day panel {panel.x},{panel.y} {panel.width}x{panel.height} beside the dropdown "
              f"{popover.x},{popover.y} {popover.width}x{popover.height}")
    finally:
        shutil.rmtree(folder, ignore_errors=True)


@scenario
def WeatherSampleDropdownShowsItsCards(program, artifacts):
    """`-modules weather -openPopover weather`, a measurement run on the weather sample that opens no
    socket to a forecast service, shows the weather dropdown: the current conditions, the next hours
    and the next days over the footer, taller than the screen allows, so it stops inside the screen
    and scrolls. Its screenshot is kept for a reviewer."""
    with Session(program, arguments=["-modules", "weather", "-openPopover", "weather"], artifacts=artifacts,
                 screen=SCREEN, environment={"ASAN_OPTIONS": "detect_leaks=0"}) as session:
        wait_until(lambda: [l for l in session.stderr_text().splitlines()
                            if l.startswith("Varnel: -openPopover weather: opened")], 90, 0.3,
                   "the dropdown request's line")
        wait_until(session.popover, 30, 0.1, "the weather dropdown")
        popover = dropdown_at_rest(session)
        session.screenshot("weather-dropdown-sample")
        check(popover.height >= 500, f"the dropdown {popover} is too short for the sample's cards")
        check(popover.y + popover.height <= SCREEN[1], f"the dropdown {popover} runs off the screen")
        print(f"weather dropdown {popover.x},{popover.y} {popover.width}x{popover.height}")


def is_coral(r, g, b):
    """The fan curve's coral, in light and dark: red well above green and blue."""
    return r > 170 and r - g > 80 and r - b > 50


def white_spots(image, x0, x1, y0, y1):
    """The centres of the small white blobs (the curve's points) in the box, left to right: columns of
    pure white pixels grouped where they touch."""
    columns = [x for x in range(x0, min(x1, image.width))
               if any(image.pixel(x, y)[:3] == (255, 255, 255) for y in range(max(y0, 0), min(y1, image.height)))]
    spots = []
    for x in columns:
        if spots and x - spots[-1][-1] <= 1:
            spots[-1].append(x)
        else:
            spots.append([x])
    centres = []
    for run in spots:
        cx = (run[0] + run[-1]) // 2
        ys = [y for y in range(max(y0, 0), min(y1, image.height)) if image.pixel(cx, y)[:3] == (255, 255, 255)]
        centres.append((cx, (ys[0] + ys[-1]) // 2))
    return centres


@scenario
def CurveEditorOpensBesideTheSensorsDropdown(program, artifacts):
    """`-modules sensors -openPopover sensors -openCurveEditor YES`, a measurement run on a captured
    Intel Mac's /sys (two fans with their speed ranges): the sensors item is in the strip (the run is
    given its modules, as it reads no stored settings), its dropdown opens, and the fan curve editor
    opens beside it, 340 wide, with its coral curve, a chip for both fans and one for each, and the rest
    of its column down to the buttons. A point dragged up moves the curve and wakes Revert and Apply.
    Its screenshots are kept for a reviewer."""
    root = os.path.abspath(os.path.join(FIXTURES, "sensors-intel-mac"))
    arguments = ["-modules", "sensors", "-openPopover", "sensors", "-openCurveEditor", "YES"]
    with Session(program, arguments=arguments, artifacts=artifacts, screen=SCREEN,
                 environment={"VARNEL_SENSORS_ROOT": root, "ASAN_OPTIONS": "detect_leaks=0"}) as session:
        wait_until(lambda: [l for l in session.stderr_text().splitlines()
                            if l == "Varnel: -openCurveEditor: opened"], 90, 0.3, "the curve editor request's line")
        wait_until(session.side_panel, 30, 0.1, "the curve editor panel")
        # Drawn with its curve, in a place and a picture that stay: the curve's points are found in
        # the picture and dragged on the screen.
        picture_at_rest(session, lambda: session.side_panel() or (0, 0, 0, 0),
                        "the curve editor drawn with its curve, in its place and still",
                        lambda picture: len(picture.rows_where(is_coral, minimum=1)) > 40)
        panel = session.side_panel()
        popover = session.popover()
        session.screenshot("curve-editor")
        picture = session.screenshot("curve-editor-alone", window=panel)
        check(popover is not None, "no sensors dropdown")
        check(panel.width == 340, f"the curve editor is {panel.width} wide, not 340")
        check(panel.height > 380, f"the curve editor is only {panel.height} high")
        check(panel.x >= popover.x + popover.width - 2 or panel.x + panel.width <= popover.x + 2,
              f"the editor {panel} does not stand beside the dropdown {popover}")
        # The curve climbs across the chart: coral on many rows, and none above the chart.
        coral = picture.rows_where(is_coral, minimum=1)
        check(len(coral) > 40 and coral[0] > 80, f"no coral curve in the chart (coral rows {coral})")
        text = picture.rows_where(lambda r, g, b: max(r, g, b) < 110, minimum=3)
        check(text and text[-1] > panel.height - 60, f"the column stops short of the buttons (text rows {text[-5:]})")

        # A point dragged up 30 pixels: the curve moves, and Revert and Apply wake up.
        points = white_spots(picture, 70, panel.width - 20, coral[0] - 6, coral[-1] + 6)
        check(len(points) >= 3, f"the curve's points not found: {points}")
        x, y = points[len(points) // 2]
        session.drag((panel.x + x, panel.y + y), (panel.x + x, panel.y + y - 30))
        check(session.side_panel() is not None, "the curve editor closed on the drag")
        buttons = (panel.height - 40, 40)

        def moved_and_woken(dragged):
            return dragged.rows_where(is_coral, minimum=1) != coral and \
                dragged.crop(0, buttons[0], panel.width, buttons[1]).pixels \
                != picture.crop(0, buttons[0], panel.width, buttons[1]).pixels

        try:
            picture_at_rest(session, panel, "the curve moved and Revert and Apply woken by the drag", moved_and_woken)
        finally:
            dragged = session.screenshot("curve-editor-dragged", window=session.side_panel() or panel)
        check(dragged.rows_where(is_coral, minimum=1) != coral, "the curve did not move")
        lines = [l for l in session.stderr_text().splitlines() if "-openCurveEditor" in l]
        check(lines == ["Varnel: -openCurveEditor: opened"], f"curve editor lines {lines}")
        print(f"curve editor {panel.x},{panel.y} {panel.width}x{panel.height} beside the dropdown "
              f"{popover.x},{popover.y} {popover.width}x{popover.height}; point at {x},{y} dragged")


# The privileged helpers.


def helpers_session(program, artifacts, helpers, **options):
    """A session whose program reads the helpers' machine, shows the CPU and sensors items (the
    latter with the CPU power in the bar, which keeps the energy counters wanted) and runs without
    the capabilities that read any file."""
    preferences = driver.preferences_document(
        enabled=("cpu", "sensors"),
        sensors={"layout": "single", "grid": [], "disabledSources": [],
                 "bar": {"style": "value", "items": ["cpuPower"], "colored": False, "unit": "celsius"}})
    return Session(helpers.program, artifacts=artifacts, screen=SCREEN, preferences=preferences,
                   environment=helpers.program_environment(), launcher=helpers.launcher(), **options)


def at_page_end(picture):
    """Whether the settings page in `picture` is scrolled to its end: along the window's right edge,
    the scroll bar's thumb (lighter than its track) reaches down to the track's end, above the lower
    arrow, and not up to the track's top."""
    x = picture.width - 8
    top, end = picture.pixel(x, 16), picture.pixel(x, picture.height - 16)
    return min(end) - max(top) > 8


def scroll_to_page_end(session, window):
    """Turns the wheel over the settings page `window` shows (drawn and still) and answers the window
    once the page stands still at its end: the program takes the notches one by one, and a control
    picked from a picture taken before the last would have moved by the click."""
    title = window.name.rsplit(" — ", 1)[0]
    for _ in range(4):
        session.scroll(window.x + window.width // 2, window.y + window.height // 2, 60)
        window = settings_page_at_rest(session, title, state="still after the wheel")
        # A page whose sections fill in late (exact power's availability) grows below the end the
        # wheel reached: the wheel turns again.
        if at_page_end(driver.decode_xwd(window.look)):
            return window
    raise DriverError(f"the {title} page did not stay at its end under the wheel")


def dropdown_at_rest(session, timeout=30):
    """The open dropdown once it stands still: in the same place, of the same size and with the same
    footer (its last 44 rows) in two looks a second apart. The dropdown grows as its cards fill in
    (the fans' once the helper or the machine answers): a click aimed at the footer before then lands
    in a card. The figures in the cards may change between looks."""
    last = [None]

    def still():
        popover = session.popover()
        look = window_look(session, popover) if popover is not None else None
        if look is None:
            last[0] = None
            return None
        picture = driver.decode_xwd(look)
        reading = (popover.x, popover.y, popover.width, popover.height,
                   picture.crop(0, picture.height - 44, picture.width, 44).pixels)
        settled = reading == last[0]
        last[0] = reading
        return popover if settled else None

    return wait_until(still, timeout, driver.TIME_SCALE, "the dropdown at rest")


def end_of_sensors_page(session):
    """The Sensors page, opened from the sensors dropdown's footer and scrolled to its end, where the
    fan control section stands."""
    session.open_popover("sensors")
    session.click_footer_settings(dropdown_at_rest(session))
    session.wait_for(predicate=driver.is_settings_window, timeout=30, message="the settings window")
    return scroll_to_page_end(session, settings_page_at_rest(session, "Sensors"))


def end_of_performance_page(session):
    """The Performance page scrolled to its end, where the exact power section stands."""
    return scroll_to_page_end(session, open_performance_page(session))


def dropdown_showing(session, test, what, timeout=30):
    """The open dropdown and its picture once that passes `test` in two looks in a row, the dropdown in
    the same place and of the same size in both: what it waits for laid out, not passing by. Its
    figures may change between looks."""
    last = {}

    def showing():
        popover = session.popover()
        picture = session.capture(popover) if popover is not None else None
        frame = popover and (popover.x, popover.y, popover.width, popover.height)
        passes = picture is not None and bool(test(picture))
        agreed = passes and last.get("frame") == frame
        last["frame"] = frame if passes else None
        return agreed and (popover, picture)

    return wait_until(showing, timeout, 0.3 * driver.TIME_SCALE, what)


def sensors_item(session, name, test=None, what="drawn and still", timeout=20):
    """The sensors status item's picture once it is drawn and still (and passes `test`, when given),
    saved as `name`.png; answers it."""
    session.item_center("sensors")

    def area():
        left, width = session.status_items().get("sensors", (0, 0))
        strip = session.strip()
        return (left, strip.y, width, strip.height) if strip is not None else (0, 0, 0, 0)

    image = picture_at_rest(session, area, f"the sensors item {what}", test, timeout)
    image.save_png(os.path.join(session.artifacts, name + ".png"))
    return image


def approve(helpers, service):
    """Root's approval, once the program has registered the service."""
    wait_until(lambda: helpers.command("approve", service) == 0, 20, 0.5, f"root's approval of {service}")


def shows_on_switch(image, column):
    """Whether a switch crossed by the column `column` is on (the accent colour left of its knob, a
    dozen rows or more): where every switch of the page's end starts off, the one turned on."""
    return sum(1 for y in range(image.height) if image.pixel(column - 10, y)[2] - image.pixel(column - 10, y)[0] > 80) >= 12


def turn_on_the_last_switch(session, window, key, pictures, what):
    """Turns on the last control of the settings page's end, a switch that must be off, and waits for
    `key` stored as on; the page is kept as `pictures`-off before and `pictures`-waiting after, when
    the switch must show on. Answers the window's column the switch was found in."""
    image = session.screenshot(pictures + "-off", window)
    column = window.width - 60
    controls = form_controls(image, column)
    check(controls, f"no control at x {column}: {what} is not offered")
    switch = controls[-1]
    check(not is_on_switch(image, column, switch), f"{what} is on before it was turned on")
    session.click(window.x + column, window.y + (switch[0] + switch[1]) // 2)
    wait_until(lambda: session.settings().get(key) is True, 20, 0.3, key)
    wait_until(lambda: shows_on_switch(session.capture(window), column), 20, 0.3, f"the switch showing {what} on")
    session.screenshot(pictures + "-waiting", window)
    return column


@scenario
def ExactPowerIsNotOfferedWithoutEnergyCounters(program, artifacts):
    """On a machine whose /sys has no powercap class (the captured Intel Mac), the end of the
    Performance page offers no "Exact power" switch: below the page's last control there is the line,
    in the primary text colour, that says this computer has no energy counters, where with counters
    only the section's grey notes follow its switch."""
    preferences = driver.preferences_document(enabled=("cpu", "sensors"))
    root = os.path.abspath(os.path.join(FIXTURES, "sensors-intel-mac"))
    check(not os.path.exists(os.path.join(root, "sys/class/powercap")), "the captured Mac has a powercap class")
    with Session(program, artifacts=artifacts, screen=SCREEN, preferences=preferences,
                 environment={"VARNEL_SENSORS_ROOT": root}) as session:
        window = end_of_performance_page(session)
        image = session.screenshot("exact-power-unsupported", window)
        column = window.width - 60
        controls = form_controls(image, column)
        check(controls, "no control at the end of the Performance page")
        below = controls[-1][1] + 4
        dark = [y for y in image.rows_where(lambda r, g, b: max(r, g, b) < 70, 20, window.width - 20, minimum=3)
                if y > below]
        check(dark, "no line in the primary text colour below the page's last control: a switch is offered")
        check(session.settings().get("preferences.energyCounters.enabled") is None, "exact power stored")


@scenario
@uses_helpers
def ExactPowerSwitchedOnWorksThroughTheEnergyHelper(program, artifacts):
    """With the supervisor and the energy helper on a powercap tree whose counters only the helper may
    read, "Exact power" switched on at the end of the Performance page registers the helper and waits
    for root's approval; once approved, the page shows "On, working now" on its next appearance, the
    sampler publishes its snapshot and the CPU power reaches the sensors item in the bar."""
    with helper_services.HelperServices(program, artifacts) as helpers:
        with helpers_session(program, artifacts, helpers) as session:
            before = sensors_item(session, "sensors-item-before")
            window = end_of_performance_page(session)
            column = turn_on_the_last_switch(session, window, "preferences.energyCounters.enabled", "exact-power",
                                    "exact power")
            check(not helpers.sampler_runs(), "the sampler runs before root approved the helper")

            approve(helpers, helper_services.ENERGY_SERVICE)
            # The page reads the helper's state again each time it appears.
            close_settings_window(session, window)
            window = end_of_performance_page(session)
            wait_until(helpers.snapshot_is_fresh, 30, 0.3, "a fresh snapshot from the sampler")
            close_settings_window(session, window)
            window = end_of_performance_page(session)
            wait_until(lambda: shows_on_switch(session.capture(window), column), 20, 0.3,
                       "the switch showing exact power on after the approval")
            session.screenshot("exact-power-working", window)
            close_settings_window(session, window)
            # The CPU power reaches the item: it draws otherwise than without it.
            sensors_item(session, "sensors-item-after",
                         lambda after: after.width > before.width or after.pixels != before.pixels,
                         "drawn with the CPU power, otherwise than without it, and still", 30)
            session.screenshot("strip-after", session.strip())
        log = open(os.path.join(artifacts, "energy-helper.log"), errors="replace").read()
        print(f"energy helper log:\n{log}")


@scenario
@uses_helpers
def FanControlReachesItsHelperOnTheCapturedMachine(program, artifacts):
    """On the captured applesmc machine (its fans and its allow-list in the tree the program reads),
    fan control is offered on the Sensors page and switched on there. Root refuses the helper while
    the page is open: its status row, as a screen reader reads it, says so with root's command that
    approves it; root then approves, and the open page shows fan control on. A fan left manual by an
    earlier run (fan1_manual 1 in the tree) is put back to automatic through the helper that the
    supervisor starts on the program's first request: the fan controller's files read automatic
    again."""
    service = helper_services.FAN_SERVICE
    with helper_services.HelperServices(program, artifacts) as helpers:
        with helpers_session(program, artifacts, helpers, accessibility=True) as session:
            window = end_of_sensors_page(session)
            turn_on_the_last_switch(session, window, "preferences.fans.control.enabled", "fan-control",
                                    "fan control")

            def status_row(title):
                return [n for n in session.accessible_names() if n.startswith(title + ", ")]

            check(status_row("Waiting for approval"), "the open page does not wait for root's approval")
            check(helpers.command("deny", service) == 0, "root's deny failed")
            denied = time.monotonic()
            refused = wait_until(lambda: status_row("Approval refused"), 10, 0.2, "the refusal on the open page",
                                 lambda: session.accessible_names()[:40])
            print(f"refusal shown {time.monotonic() - denied:.1f} s after root's deny")
            # Root's command as the running supervisor gives it: its full path and, not being the
            # default one, its configuration file; it runs as shown.
            supervisor = os.path.realpath(helpers.tools["services"])
            command = f"{supervisor} approve {service} {helpers.path('services.json')}"
            check(f"Root refused {service}." in refused[0] and f"run \u201C{command}\u201D" in refused[0],
                  f"the refusal names neither the service nor root's command: {refused[0]}")
            session.screenshot("fan-control-refused", window)
            approve(helpers, service)
            wait_until(lambda: status_row("On, all fans automatic"), 10, 0.2, "the approval on the open page",
                       lambda: session.accessible_names()[:40])
            close_settings_window(session, window)

            # An earlier run's fan left manual at 3000 rpm; the sensors dropdown asks the helper's
            # approval again as it opens.
            helpers.set_fan("fan1_output", "3000")
            helpers.set_fan("fan1_manual", "1")
            session.open_popover("sensors")
            wait_until(lambda: helpers.fan("fan1_manual") == "0", 40, 0.3, "fan 1 back to automatic")
            dropdown_at_rest(session)
            session.screenshot("sensors-dropdown")
            session.close_popover()
            session.screenshot("fan-control-on", end_of_sensors_page(session))
            check(helpers.fan("fan2_manual") == "0", "fan 2 is manual")
        log = open(os.path.join(artifacts, "fan-helper.log"), errors="replace").read()
        print(f"fan helper log:\n{log}")
        check("every fan automatic (requested)" in log, "the helper's log shows no restore the program asked for")


@scenario
@uses_helpers
def FanControlIsOfferedWhereTheHelperDrivesTheSimulatedController(program, artifacts):
    """The layout `scripts/run --helpers` makes on a machine without fans: the program reads the
    captured Intel laptop, which has none, and root approved the fan helper, on the simulated
    controller, before the program starts (without that approval the page offers nothing). The helper, asked at the start, reports the fans it drives,
    so the Sensors page offers fan control, not the line that this computer has no fans; switched on
    there and approved by root again, the page shows it on. The sensors dropdown's Fans card lists the
    helper's two fans with their mode menus and follows a speed the controller's fan changes to;
    "Fixed Speed" chosen for the first with the real pointer
    puts it under manual control in the simulated controller's state file, and a click at the slider's
    trailing end sets its highest speed there."""
    with helper_services.HelperServices(program, artifacts, simulated_fans=True) as helpers:
        # Before root approves the helper, nothing but the machine speaks: the fan control section at
        # the page's end shows its switch faint, and the lowest switch that is off and can be used
        # stands in the upper half (the dropdown's).
        with helpers_session(program, artifacts, helpers) as session:
            window = end_of_sensors_page(session)
            image = session.screenshot("without-the-helper", window)
            usable = switch_rows(image, window.width - 52)
            check(not usable or usable[1] < image.height // 2,
                  f"a switch that is off at rows {usable}: fan control is offered without fans and without the helper")
        approve(helpers, helper_services.FAN_SERVICE)
        log_path = os.path.join(artifacts, "fan-helper.log")

        def log():
            return open(log_path, errors="replace").read() if os.path.exists(log_path) else ""
        with helpers_session(program, artifacts, helpers) as session:
            # The supervisor starts the helper on the program's question; its answer follows at once.
            wait_until(lambda: "manual control supported" in log(), 40, 0.3, "the fan helper started by the program")
            window = end_of_sensors_page(session)
            turn_on_the_last_switch(session, window, "preferences.fans.control.enabled", "fan-control",
                                    "fan control")
            approve(helpers, helper_services.FAN_SERVICE)
            close_settings_window(session, window)
            # The dropdown asks the approval again as it opens, and the page then shows fan control on.
            # Its Fans card lists the fans the helper drives, as the machine has none of its own.
            session.open_popover("sensors")
            popover, chips = steady_fan_chips(session)
            session.screenshot("sensors-dropdown", popover)
            # Each chip is found twice, above and below its title.
            check(len(chips) == 4, f"the fans card shows {len(chips) / 2} mode menus, not one per fan of the helper")
            check(helpers.smc_float("F0Mn") == 1200 and helpers.smc_value("F0md")[0] == 0,
                  "the simulated controller's first fan does not start automatic at 1200…6000 rpm")
            # The first fan speeds up: its row shows the new speed a few seconds later, as the program
            # asks the helper again while the card shows its fans.
            x0, x1, y = chips[0]

            def speed_figure():
                return session.capture((popover.x + x1 + 4, popover.y + y - 6, popover.width - x1 - 12, 24)).pixels
            before = speed_figure()
            helpers.set_smc_float("F0Ac", 2650)
            wait_until(lambda: speed_figure() != before, 20, 0.3, "the first fan's row to show its new speed")
            session.screenshot("new-speed", session.popover())
            choose_fixed_speed(session, popover, chips[0])
            wait_until(lambda: helpers.smc_value("F0md")[0] == 1, 30, 0.2,
                       "the helper to take the first fan into manual control")
            target = helpers.smc_float("F0Tg")
            check(target % 50 == 0 and 1200 <= target <= 6000,
                  f"the first fan's target {target} rpm is not a speed on the 50 rpm grid")
            # The card shows the fixed-speed slider in place of the fan's speed: its fill is found
            # in the picture and clicked on the screen.
            popover, image = dropdown_showing(
                session, lambda picture: picture.rows_where(slider_fill, 0, picture.width, minimum=10),
                "the first fan's fixed-speed slider")
            image.save_png(os.path.join(session.artifacts, "fixed-speed.png"))
            check(helpers.smc_value("F1md")[0] == 0, "the second fan left automatic")

            # A click at the trailing end of the slider's track asks for the fan's highest speed.
            click_slider_end(session, popover, image)
            wait_until(lambda: helpers.smc_float("F0Tg") == 6000, 30, 0.2,
                       "the helper to set the first fan to its highest speed")
            settle(1.5)  # for the picture alone
            session.screenshot("highest-speed", session.popover())
            session.close_popover()
            window = end_of_sensors_page(session)
            image = session.screenshot("fan-control-on", window)
            check(shows_on_switch(image, window.width - 60), "the switch does not show fan control on")
        print(f"fan helper log:\n{log()}")
        check("started: Apple M5 Max, 2 fan(s), manual control supported" in log(),
              "the helper did not drive the simulated controller")


def tools_missing():
    needed = ["Xvfb", "xdotool", "xwd", "xwininfo", "xprop", "dbus-daemon"]
    return [tool for tool in needed if shutil.which(tool, path="/usr/bin:/bin") is None]


# Updates.

UPDATE_PEER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "Updates", "Updater", "Tests",
                           "Support", "update_peer.py")
NOBODY = 65534


class UpdatePeer:
    """The updater tests' loopback HTTPS peer (update_peer.py): it serves feeds and archives, signs and
    makes archives. Its authority and its folder can be read by every user."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="varnel-e2e-peer-")
        os.chmod(self.folder, 0o755)
        self.process = subprocess.Popen(["/usr/bin/python3", UPDATE_PEER, self.folder], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        words = self.process.stdout.readline().split()
        check(len(words) == 5 and words[0] == "ready", f"the update peer did not start: {words}")
        self.port, self.ca_file, self.public_key = int(words[1]), words[3], words[4]
        os.chmod(self.ca_file, 0o644)

    def command(self, line, expected):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()
        words = self.process.stdout.readline().split()
        check(len(words) == 2 and words[0] == expected, f"the update peer answered {words} to {line!r}")
        return words[1]

    def url(self, path):
        return f"https://127.0.0.1:{self.port}{path}"

    def archive(self, name, entries):
        spec = os.path.join(self.folder, name + ".json")
        with open(spec, "w", encoding="utf-8") as f:
            json.dump(entries, f)
        return int(self.command(f"archive {os.path.join(self.folder, 'www', name)} {spec}", "archive"))

    def sign(self, path):
        return self.command(f"sign {path}", "signature")

    def publish(self, name, payload):
        signed = os.path.join(self.folder, name + ".payload")
        with open(signed, "w", encoding="utf-8") as f:
            f.write(payload)
        feed = {"payload": base64.b64encode(payload.encode()).decode(), "signature": self.sign(signed)}
        with open(os.path.join(self.folder, "www", name), "w", encoding="utf-8") as f:
            json.dump(feed, f)

    def stop(self):
        self.process.stdin.close()
        self.process.terminate()
        self.process.wait()
        shutil.rmtree(self.folder, ignore_errors=True)


def bundle_record(peer, version, build):
    """The bundle's "Info.json" of a test build whose updates come from `peer`."""
    return {"identifier": driver.IDENTIFIER, "name": "Varnel Zuvuz", "shortVersion": version, "build": build,
            "updateFeed": peer.url("/files/feed"), "updatePublicKey": peer.public_key,
            "updateCAFile": peer.ca_file}


def give_to(path, uid):
    for root, folders, files in os.walk(path):
        os.chown(root, uid, uid)
        for name in folders + files:
            os.lchown(os.path.join(root, name), uid, uid)


def installed_build_one(program, peer, home):
    """Build 1 of the program installed in `home`/Applications/VarnelZuvuz, its record naming the
    peer's feed; answers the bundle's folder and its executable."""
    bundle = os.path.join(home, "Applications", "VarnelZuvuz")
    executable = os.path.join(bundle, "VarnelZuvuz")
    os.makedirs(bundle)
    # Without its line tables: the sanitizer build's program is larger than the updater lets one
    # file of an update be.
    subprocess.run(["strip", "--strip-debug", "-o", executable, program], check=True)
    with open(os.path.join(bundle, "Info.json"), "w", encoding="utf-8") as f:
        json.dump(bundle_record(peer, "0.1.0", "1"), f)
    return bundle, executable


def bundle_with_an_update(program, peer, home, notes):
    """Build 1 installed as `installed_build_one` does, and on the peer a feed offering build 2 (the
    same program, its record naming build 2) with the item's `notes` fields. Answers the bundle's
    folder and its executable."""
    bundle, executable = installed_build_one(program, peer, home)
    entries = [{"name": "Info.json", "data": json.dumps(bundle_record(peer, "0.2.0", "2"))},
               {"name": "VarnelZuvuz", "from": executable, "mode": "755"}]
    length = peer.archive("new.tgz", entries)
    item = {"version": "2", "displayVersion": "0.2.0", "critical": False, "url": peer.url("/files/new.tgz"),
            "length": length, "signature": peer.sign(os.path.join(peer.folder, "www", "new.tgz")), **notes}
    peer.publish("feed", json.dumps({"identifier": driver.IDENTIFIER, "items": [item]}))
    return bundle, executable


def as_nobody(executable):
    """setpriv's arguments that run `executable` as nobody."""
    return ["--reuid=%d" % NOBODY, "--regid=%d" % NOBODY, "--clear-groups", "--", executable]


@scenario
def UpdateIsFoundInstalledAndRelaunched(program, artifacts):
    """The program in ~/Applications/VarnelZuvuz, run by an ordinary user, with a feed on a loopback
    HTTPS peer: launches are counted; "Check for Updates…" in an item's menu shows the found update;
    "Install and Relaunch" swaps the bundle for the new build and runs it from the same folder; the
    login item, gone meanwhile, is written again."""
    needs("openssl", "setpriv", "strip")
    peer = UpdatePeer()
    home = tempfile.mkdtemp(prefix="varnel-e2e-home-")
    try:
        bundle, executable = bundle_with_an_update(program, peer, home, {
            "notes": "Faster start.\nA new dot.", "notesFormat": "plain-text"})
        autostart = os.path.join(home, ".config", "autostart", driver.IDENTIFIER + ".desktop")
        with Session("/usr/bin/setpriv", as_nobody(executable), artifacts=artifacts, screen=SCREEN, home=home,
                     environment={"ASAN_OPTIONS": "detect_leaks=0"},
                     before_program=lambda session: give_to(home, NOBODY)) as session:
            session.wait_for_strip()
            wait_until(lambda: session.settings().get("VNUpdatesLaunchCount") == 1, 30, 0.2, "launch count 1")
            # Launch at login is on for the second launch.
            os.makedirs(os.path.dirname(autostart), exist_ok=True)
            with open(autostart, "w", encoding="utf-8") as f:
                f.write(f"[Desktop Entry]\nType=Application\nName=Varnel Zuvuz\nExec={executable}\n")
            give_to(home, NOBODY)
            session.restart()
            wait_until(lambda: session.settings().get("VNUpdatesLaunchCount") == 2, 30, 0.2, "launch count 2")
            wait_until(lambda: session.settings().get("VNUpdatesLoginItemWasEnabled") is True, 30, 0.2,
                       "the login item recorded as on")

            def check_for_updates(look):
                # Four entries: "CPU & GPU Settings…", "Varnel Settings…", "Check for Updates…" and
                # "Quit Varnel" (counted in light).
                menu, image = item_menu(session, "cpu", 4 if look == "light" else None)
                image.save_png(os.path.join(session.artifacts, f"item-menu-{look}.png"))
                lines = text_lines(image) if look == "light" else [(0, 0)] * 4
                y = (lines[2][0] + lines[2][1]) // 2 if look == "light" else menu.height * 5 // 8
                session.click(menu.x + 40, menu.y + y)
                update_window(session, "found-update-" + look, "the found-update window")

            # Looked at and put off, in light; then, in dark, installed.
            check_for_updates("light")
            session.key("Escape")
            session.wait_gone(timeout=30, name="Software Update", message="the found-update window to close")
            session.quit_program()
            values = session.settings()
            stored = session.stored_preferences() or driver.preferences_document()
            stored["appearance"] = "dark"
            values["preferences.v1"] = driver.encode_data(stored)
            session.write_settings(values)
            give_to(home, NOBODY)
            session.restart()
            wait_until(lambda: session.settings().get("VNUpdatesLaunchCount") == 3, 30, 0.2, "launch count 3")
            # The start records the login item's state after it counts the launch: the file goes only
            # once the start is over, which the items' first figures (drawn by the event loop it
            # ends in) show.
            session.wait_for_strip()
            session.item_center("cpu")
            os.remove(autostart)
            pid = session.app.pid
            check_for_updates("dark")
            session.key("Return")

            # The same process runs the new build from the same folder.
            wait_until(lambda: json.load(open(os.path.join(bundle, "Info.json"))).get("build") == "2", 60, 0.2,
                       "the new build in the bundle")
            wait_until(lambda: session.settings().get("VNUpdatesLastLaunchedBuild") == "2", 60, 0.2,
                       "the new build launched")
            check(session.app.pid == pid, "the relaunch is not the same process")
            running = os.readlink(f"/proc/{pid}/exe")
            check(running == executable, f"/proc/{pid}/exe is {running}, not {executable}")
            session.wait_for_strip()
            session.item_center("cpu")
            session.screenshot("relaunched")
            check(session.settings().get("VNUpdatesLaunchCount") == 4, "the relaunch was not counted")
            wait_until(lambda: os.path.exists(autostart), 30, 0.2, "the login item written again")
            if shutil.which("desktop-file-validate"):
                done = subprocess.run(["desktop-file-validate", autostart], capture_output=True, text=True)
                check(done.returncode == 0, f"desktop-file-validate: {done.stdout}{done.stderr}")
            with open(autostart, encoding="utf-8") as f:
                entry = f.read()
            check(executable in entry, f"the login item does not start the bundle's program: {entry}")
    finally:
        peer.stop()
        shutil.rmtree(home, ignore_errors=True)


@scenario
def UpdateThatCannotBeInstalledLeavesTheRunningBuildTellingWhy(program, artifacts):
    """As above, but the bundle's folder is a mount point (bound onto itself), so the kernel refuses
    to swap it for the update (EBUSY): after "Install and Relaunch" the same process runs build 1
    again from the untouched bundle, the CPU dropdown grows by a card saying the update couldn't be
    installed, why (the folder is busy) and that version 0.1.0 still runs, as a screen reader reads
    it over AT-SPI, at the top of the dropdown above the module's cards, and the General page's
    updates line says so too. Automatic checks were declined
    before, so the second start asks nothing and the dropdown grows by that card alone; the screen
    is tall enough for the whole dropdown."""
    needs("openssl", "setpriv", "strip", "mount", "umount")
    peer = UpdatePeer()
    home = tempfile.mkdtemp(prefix="varnel-e2e-home-")
    mounted = None
    try:
        bundle, executable = bundle_with_an_update(program, peer, home, {"notes": "Faster start."})
        with Session("/usr/bin/setpriv", as_nobody(executable), artifacts=artifacts, screen=(1440, 1200),
                     home=home, preferences=driver.preferences_document(enabled=("cpu", "memory")),
                     settings={"VNUpdatesConsent": "declined"},
                     environment={"ASAN_OPTIONS": "detect_leaks=0"}, accessibility=True,
                     before_program=lambda session: give_to(home, NOBODY)) as session:
            session.wait_for_strip()
            session.item_center("cpu")  # once the items stand still
            session.open_popover("cpu")
            before = dropdown_at_rest(session).height
            session.screenshot("dropdown-before", session.popover())
            session.close_popover()

            if subprocess.run(["mount", "--bind", bundle, bundle], capture_output=True).returncode != 0:
                raise Skipped("no bind mount can be made here")
            mounted = bundle
            pid = session.app.pid
            menu, image = item_menu(session, "cpu", 4)
            image.save_png(os.path.join(session.artifacts, "item-menu-check.png"))
            lines = text_lines(image)
            session.click(menu.x + 40, menu.y + (lines[2][0] + lines[2][1]) // 2)  # "Check for Updates…"
            update_window(session, "found-update", "the found-update window")
            session.key("Return")

            # The install fails once the program has quit for it; the same process starts build 1
            # again, which takes the record of the failure.
            wait_until(lambda: session.settings().get("VNUpdatesLaunchCount") == 2, 90, 0.2,
                       "the running build started again")
            check(session.app.pid == pid, "the relaunch is not the same process")
            check(os.readlink(f"/proc/{pid}/exe") == executable, "the program runs from elsewhere")
            with open(os.path.join(bundle, "Info.json"), encoding="utf-8") as f:
                check(json.load(f).get("build") == "1", "the bundle no longer holds build 1")
            wait_until(lambda: "VNUpdaterFailedInstall" not in session.settings(), 30, 0.2,
                       "the failed install taken by the new start")
            session.wait_for_strip()
            session.item_center("cpu")
            session.open_popover("cpu")
            after = dropdown_at_rest(session).height
            session.screenshot("dropdown-install-failed", session.popover())
            check(after >= before + 40, f"the dropdown did not grow by the card: {before} then {after}")
            # The card's words: the cause the system gave and the version that runs on.
            names = session.accessible_names()
            check("Couldn\u2019t install the update" in names, f"no card title among {names[:40]}")
            told = [n for n in names if "Device or resource busy" in n]
            check(told and "Varnel Zuvuz 0.1.0 is still running" in told[0],
                  f"the card does not name the cause and the running version: {told or names[:40]}")
            # Where the eye lands as the dropdown opens: the first card, above the module's own.
            popover = session.popover()
            places = session.accessible_places({"Couldn\u2019t install the update", "Processes"})
            where = {name: extents for name, _, extents in reversed(places)}
            title = where.get("Couldn\u2019t install the update")
            check(title is not None and 0 <= title[1] - popover.y < 60,
                  f"the card's title is not at the top of the dropdown (at {popover.y}): {where}")
            check("Processes" in where and title[1] < where["Processes"][1],
                  f"the card's title is not above the module's cards: {where}")
            session.close_popover()
            window = open_general_page(session)
            session.screenshot("general-page-install-failed", window)
            check(session.app.poll() is None, "the program ended")
    finally:
        if mounted:
            subprocess.run(["umount", mounted], check=False)
        peer.stop()
        shutil.rmtree(home, ignore_errors=True)


@scenario
def UpdateCheckWhileTheSettingsCannotBeSavedSaysWhyAndRunsOn(program, artifacts):
    """The program run by an ordinary user with a signed feed that carries its sequence, on a loopback
    HTTPS peer; its settings folder is then made read-only: "Check for Updates…" in an item's menu
    answers with the alert that no update will be installed because the settings can't be saved,
    naming the system's reason, as a screen reader reads it, and the program runs on; once the folder
    can be written again, the next check finds the update."""
    needs("openssl", "setpriv", "strip")
    peer = UpdatePeer()
    home = tempfile.mkdtemp(prefix="varnel-e2e-home-")
    try:
        bundle_with_an_update(program, peer, home, {"notes": "Faster start."})
        executable = os.path.join(home, "Applications", "VarnelZuvuz", "VarnelZuvuz")
        # The same feed, signed with a sequence: the one an update check must store before it is taken.
        with open(os.path.join(peer.folder, "feed.payload"), encoding="utf-8") as f:
            payload = json.load(f)
        payload.update({"sequence": 7, "published": int(time.time())})
        peer.publish("feed", json.dumps(payload))
        with Session("/usr/bin/setpriv", as_nobody(executable), artifacts=artifacts, screen=SCREEN, home=home,
                     settings={"VNUpdatesConsent": "declined"}, environment={"ASAN_OPTIONS": "detect_leaks=0"},
                     accessibility=True, before_program=lambda session: give_to(home, NOBODY)) as session:
            session.wait_for_strip()
            session.item_center("cpu")  # once the items stand still
            folder = os.path.dirname(session.settings_path)
            pid = session.app.pid

            def check_for_updates(name):
                menu, image = item_menu(session, "cpu", 4)
                image.save_png(os.path.join(session.artifacts, f"item-menu-{name}.png"))
                lines = text_lines(image)
                session.click(menu.x + 40, menu.y + (lines[2][0] + lines[2][1]) // 2)  # "Check for Updates…"
                update_window(session, name, "the update window")

            os.chmod(folder, 0o555)
            check_for_updates("settings-not-saved")
            names = session.accessible_names()
            check("No update will be installed" in names, f"no alert title among {names[:40]}")
            told = [n for n in names if "can\u2019t save its settings (" in n]
            check(told and "EACCES (Permission denied)" in told[0],
                  f"the alert does not name the system's reason: {told or names[:40]}")
            session.key("Return")
            session.wait_gone(timeout=30, name="Software Update", message="the alert to close")
            settle(1)  # time for an end or a store that should not come
            check(session.app.poll() is None and session.app.pid == pid, "the program ended")
            check(session.settings().get("VNUpdaterNewestFeedSequence") is None,
                  "the feed's sequence was stored in a read-only folder")

            os.chmod(folder, 0o700)
            check_for_updates("update-found")
            check(session.settings().get("VNUpdaterNewestFeedSequence") == 7, "the feed's sequence was not stored")
            session.key("Escape")
            session.wait_gone(timeout=30, name="Software Update", message="the found-update window to close")
            check(session.app.poll() is None, "the program ended")
    finally:
        peer.stop()
        shutil.rmtree(home, ignore_errors=True)


def update_window(session, name, what):
    """Waits for the window that answers a check for updates, keeps its picture once it is drawn and
    still as `name`.png and makes sure it has the keyboard focus, which the keys that answer it need;
    answers it. A "Software Update" window shows first while the check runs, with a bar of 320 px
    and its margins; the answer (an alert, wide for its two lines, or the found update with its
    notes) takes its place, wider."""
    def answer():
        shown = [w for w in session.windows() if w.name == "Software Update"]
        return len(shown) == 1 and shown[0].width > 400 and shown[0]

    window = wait_until(answer, 60, 0.2, what,
                        lambda: f"windows {[w for w in session.windows() if w.name == 'Software Update']}")
    session.screenshot(name, picture_at_rest(session, window, f"{what} drawn and still") and window)
    give_focus(session, window)
    return window


def feed_requests(peer):
    """The requests for the feed and for the archive the peer has answered so far."""
    try:
        with open(os.path.join(peer.folder, "hits.log"), encoding="utf-8") as f:
            lines = f.read().splitlines()
    except FileNotFoundError:
        return 0, 0
    return (sum(line.startswith("GET /files/feed ") for line in lines),
            sum(line.startswith("GET /files/new.tgz ") for line in lines))


def running_from(executable):
    """The pids of processes whose program is `executable`."""
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                if os.readlink(f"/proc/{entry}/exe") == executable:
                    found.append(int(entry))
            except OSError:
                pass
    return found


@scenario
def UpdateIsCheckedInTheBackgroundAndInstalledAtQuit(program, artifacts):
    """About 11 minutes, so labelled `long` and run only when asked (ctest -L long). With automatic
    checks accepted and automatic downloads, a build in ~/Applications/VarnelZuvuz run by an ordinary
    user asks the loopback feed nothing until its first background check, 600 to 660 s after the
    start; the update it finds is downloaded and the first status item shows the update dot; SIGTERM
    then installs it as the program quits: the bundle holds the new build and nothing starts again."""
    needs("openssl", "setpriv", "strip")
    peer = UpdatePeer()
    home = tempfile.mkdtemp(prefix="varnel-e2e-home-")
    try:
        bundle, executable = bundle_with_an_update(program, peer, home, {"notes": "**Faster** start."})
        settings = {"VNUpdatesConsent": "accepted", "VNUpdatesDownloadsAutomatically": True,
                    "VNUpdatesFrequency": "daily"}
        with Session("/usr/bin/setpriv", as_nobody(executable), artifacts=artifacts, screen=SCREEN, home=home,
                     preferences=driver.preferences_document(enabled=("cpu",)), settings=settings,
                     environment={"ASAN_OPTIONS": "detect_leaks=0"},
                     before_program=lambda session: give_to(home, NOBODY)) as session:
            started = time.monotonic()  # the program started last in the session
            session.wait_for_strip()
            session.item_center("cpu")  # once the items stand still
            left, width = session.status_items()["cpu"]
            session.screenshot("before-the-check", session.strip())
            check(session.settings().get("VNUpdatesConsent") == "accepted", "the consent was not read")

            # Nothing asked before 600 s; the feed asked by 660 s.
            while feed_requests(peer)[0] == 0 and time.monotonic() - started < 720:
                check(session.app.poll() is None, f"the program ended with status {session.app.returncode}")
                time.sleep(0.5)
            asked = time.monotonic() - started
            print(f"first background check {asked:.1f} s after the start")
            check(feed_requests(peer)[0] >= 1, "no background check within 720 s")
            check(600 <= asked <= 660, f"the first background check came {asked:.1f} s after the start")

            # Downloaded without asking, then the dot: the first item grows by it.
            wait_until(lambda: feed_requests(peer)[1] >= 1, 60, 0.5, "the update downloaded")
            wait_until(lambda: session.status_items().get("cpu", (0, 0))[1] >= width + 5, 60, 0.5,
                       "the update dot on the CPU item")

            def dot_drawn():
                strip = session.strip()
                image = session.capture(strip)
                left, width = session.status_items()["cpu"]
                right = left + width - strip.x
                background = image.pixel(2, strip.height // 2)
                ink = [image.pixel(x, y) for x in range(max(0, right - 6), min(image.width, right))
                       for y in range(0, strip.height // 2)]
                return any(max(abs(a - b) for a, b in zip(pixel[:3], background[:3])) > 80 for pixel in ink)

            # The item widened for the dot is drawn with it a moment later.
            try:
                wait_until(dot_drawn, 20, 0.3, "a dot drawn at the CPU item's top right")
            finally:
                session.screenshot("update-dot", session.strip())
            check(session.settings().get("VNUpdatesLastLaunchedBuild") != "2", "the new build ran already")

            # SIGTERM: the program quits in order and installs the update as its last step.
            status, seconds = session.quit_program(timeout=120)
            print(f"ended {seconds:.1f} s after SIGTERM with status {status}")
            check(status == 0, f"the program ended with status {status} after SIGTERM")
            with open(os.path.join(bundle, "Info.json"), encoding="utf-8") as f:
                record = json.load(f)
            check(record.get("build") == "2", f"the bundle holds build {record.get('build')!r} after the quit")
            check(os.access(executable, os.X_OK), "the installed program is not executable")
            settle(3)  # time for a start that should not come
            check(not running_from(executable), f"the program started again: {running_from(executable)}")
    finally:
        peer.stop()
        shutil.rmtree(home, ignore_errors=True)


def open_about_page(session):
    """Opens the settings from the CPU item's menu (its middle entry, on General) and goes up the
    sidebar, which has the keyboard focus, to About; answers the window."""
    menu, _ = item_menu(session, "cpu")
    session.click(menu.x + 40, menu.y + menu.height // 2)
    session.wait_for(predicate=driver.is_settings_window, timeout=30, message="the settings window")
    general = settings_page_at_rest(session, "General")
    session.key("Up")
    return settings_page_at_rest(session, "About", general)


def sheet_window(session, settings):
    """The sheet the About page opened: the program's other window of a sheet's size."""
    def found():
        for window in session.windows():
            if window.id != settings.id and (window.width, window.height) in ((620, 520), (520, 520)):
                return window
        return None
    return wait_until(found, 20, 0.2, "the sheet")


# Where the About page's controls are, from the settings window's top-left corner (its default
# size), below the 72-point icon and its 6-point gap: the version value, and the "View Licenses…"
# button (the first row: a build that names no author or page and has no feed shows no row above).
ABOUT_VERSION = (482, 99 + 78)
ABOUT_LICENSES = (633, 259)
ABOUT_PRIVACY = (587, 307)


def about_session(program, artifacts, bundle):
    """The program started from the bundle folder `bundle` (its own copy, Info.json and the icon)."""
    shutil.copy2(program, bundle)
    shutil.copy2(os.path.join(os.path.dirname(program), "Info.json"), bundle)
    shutil.copy2(os.path.join(os.path.dirname(program), "AppIcon.png"), bundle)
    return Session(os.path.join(bundle, os.path.basename(program)), artifacts=artifacts, screen=SCREEN)


@scenario
def AboutPageCopiesTheVersionAndShowsTheNotices(program, artifacts):
    """About shows Info.json's version; a click on it puts "Varnel Zuvuz …" on the clipboard; "View
    Licenses…" shows the notices, or the missing-file text in a bundle without them; Return closes
    the sheet."""
    needs("xclip")
    with open(os.path.join(os.path.dirname(program), "Info.json"), encoding="utf-8") as file:
        info = json.load(file)
    expected = f"Varnel Zuvuz {info['shortVersion']} ({info['build']})"
    for with_notices in (True, False):
        bundle = tempfile.mkdtemp(prefix="varnel-e2e-bundle-")
        try:
            if with_notices:
                shutil.copy2(os.path.join(os.path.dirname(program), "THIRD_PARTY_NOTICES.md"), bundle)
            with about_session(program, artifacts, bundle) as session:
                settings = open_about_page(session)
                name = "with-notices" if with_notices else "without-notices"
                session.window_screenshot(f"about-{name}", settings)
                if with_notices:
                    session.click(settings.x + ABOUT_VERSION[0], settings.y + ABOUT_VERSION[1])
                    copied = {}

                    def clipboard():
                        copied["text"] = session.x("xclip", "-selection", "clipboard", "-o", check=False).strip()
                        return copied["text"] == expected

                    wait_until(clipboard, 20, 0.3, f"{expected!r} on the clipboard",
                               lambda: f"it holds {copied.get('text')!r}")
                session.click(settings.x + ABOUT_LICENSES[0], settings.y + ABOUT_LICENSES[1])
                sheet = sheet_window(session, session.settings_window())

                # The notices fill the sheet with lines of text once they are laid out, which a busy
                # machine takes seconds for; the missing-file text is one line. They are counted once
                # the sheet's text stands still.
                def text_lines(part):
                    return lines_in(part, 0, part.width, 0, part.height)

                part = picture_at_rest(session, (sheet.x + 20, sheet.y + 60, 560, sheet.height - 120),
                                       f"the text of the licences sheet ({name}) laid out and still",
                                       lambda part: len(text_lines(part)) > (10 if with_notices else 0))
                lines = text_lines(part)
                session.window_screenshot(f"licenses-{name}", sheet)
                check(len(lines) > 10 if with_notices else len(lines) == 1,
                      f"{len(lines)} lines of text in the licences sheet ({name})")
                session.key("Return")
                wait_until(lambda: all(w.id != sheet.id for w in session.windows()), 20, 0.2,
                           "the sheet closing on Return")
                if not with_notices:
                    # What leaves the computer: the introduction and one item per feature this
                    # build can reach (public address and weather; no update feed here).
                    session.click(settings.x + ABOUT_PRIVACY[0], settings.y + ABOUT_PRIVACY[1])
                    privacy = sheet_window(session, session.settings_window())
                    area = (privacy.x + 20, privacy.y + 60, 480, privacy.height - 120)
                    picture_at_rest(session, area, "the text of the privacy sheet laid out and still",
                                    lambda part: len(lines_in(part, 0, part.width, 0, part.height)) > 5)
                    session.window_screenshot("privacy", privacy)
                    session.key("Return")
                    wait_until(lambda: all(w.id != privacy.id for w in session.windows()), 20, 0.2,
                               "the privacy sheet closing on Return")
        finally:
            shutil.rmtree(bundle, ignore_errors=True)


def open_general_page(session):
    """Opens the settings from the CPU item's menu ("Varnel Settings…", its second entry): the window
    shows the General page first; answers the window once that page is drawn and still."""
    menu, image = item_menu(session, "cpu")
    image.save_png(os.path.join(session.artifacts, "item-menu.png"))
    lines = text_lines(image)
    check(len(lines) >= 3, f"{len(lines)} lines of text in the item menu")
    session.click(menu.x + 40, menu.y + (lines[1][0] + lines[1][1]) // 2)
    session.wait_for(predicate=driver.is_settings_window, timeout=30, message="the settings window")
    return settings_page_at_rest(session, "General")


def autostart_file(home):
    return os.path.join(home, ".config", "autostart", driver.IDENTIFIER + ".desktop")


@scenario
def GeneralPageChoicesAreStoredAndTakenAtTheNextStart(program, artifacts):
    """On the General page of a build with a feed (a loopback HTTPS peer, the program run by an
    ordinary user): "Open at login" writes the autostart file; theme Dark and "Network speed" Bits
    reach "preferences.v1"; automatic checks turned on, "Monthly" and downloads off reach the update
    settings; the next start opens the settings window dark and the network item counts in bits."""
    needs("openssl", "setpriv", "strip")
    peer = UpdatePeer()
    home = tempfile.mkdtemp(prefix="varnel-e2e-home-")
    try:
        _, executable = installed_build_one(program, peer, home)
        peer.publish("feed", json.dumps({"identifier": driver.IDENTIFIER, "items": []}))
        autostart = autostart_file(home)
        preferences = driver.preferences_document(enabled=("cpu", "memory", "network"))
        with Session("/usr/bin/setpriv", as_nobody(executable), artifacts=artifacts, screen=SCREEN, home=home,
                     preferences=preferences, environment={"ASAN_OPTIONS": "detect_leaks=0"},
                     before_program=lambda session: give_to(home, NOBODY)) as session:
            session.wait_for_strip()
            session.item_center("network")
            session.screenshot("network-bytes", None)
            window = open_general_page(session)
            image = session.screenshot("general-page", window)
            # Network speed is the page's first button at the trailing edge; Frequency (disabled until
            # automatic checks are on) 116 points below it.
            buttons = popup_buttons(image, window.width - 200, window.width - 30)
            check(len(buttons) >= 2, f"buttons on the General page: {buttons}")
            network = (buttons[0][1] + buttons[0][2]) // 2
            frequency = network + 116
            switch_x = window.x + window.width - 47

            # "Open at login": the switch 179 points above the Network speed button's middle.
            check(not os.path.exists(autostart), "an autostart file before the switch")
            session.click(switch_x, window.y + network - 179)
            wait_until(lambda: os.path.exists(autostart), 20, 0.3, "the autostart file written")
            with open(autostart, encoding="utf-8") as f:
                entry = f.read()
            check(executable in entry, f"the autostart file does not start the bundle's program: {entry}")
            if shutil.which("desktop-file-validate"):
                done = subprocess.run(["desktop-file-validate", autostart], capture_output=True, text=True)
                check(done.returncode == 0, f"desktop-file-validate: {done.stdout}{done.stderr}")

            # "Dropdown theme" Dark: the picker's last segment, 82 points above Network speed.
            session.click(window.x + window.width - 67, window.y + network - 82)
            wait_until(lambda: (session.stored_preferences() or {}).get("appearance") == "dark", 20, 0.3,
                       "appearance dark in preferences.v1")
            # "Network speed": Bytes, then Bits.
            choose_in_list(session, window.x + buttons[0][0] + 12, window.y + network, 1, "Network speed")
            wait_until(lambda: (session.stored_preferences() or {}).get("networkUnit") == "bits", 20, 0.3,
                       "networkUnit bits in preferences.v1")

            # Updates: automatic checks on (35 points above Frequency), "Monthly", downloads off (35
            # below). The Frequency button is enabled by the checks: clicked once it is drawn so,
            # otherwise than before (in the dark theme chosen above).
            button = (window.x + window.width - 200, window.y + frequency - 12, 170, 24)
            disabled = picture_at_rest(session, button, "the disabled Frequency button drawn and still")
            session.click(switch_x, window.y + frequency - 35)
            wait_until(lambda: session.settings().get("VNUpdatesConsent") == "accepted", 20, 0.3,
                       "automatic checks accepted")
            picture_at_rest(session, button, "the Frequency button drawn enabled",
                            lambda picture: picture.pixels != disabled.pixels)
            choose_in_list(session, window.x + window.width - 80, window.y + frequency, 2,
                           "Frequency")  # Daily, Weekly, Monthly
            wait_until(lambda: session.settings().get("VNUpdatesFrequency") == "monthly", 20, 0.3,
                       "VNUpdatesFrequency monthly")
            image = session.screenshot("general-page-chosen", session.settings_window())
            if session.settings().get("VNUpdatesDownloadsAutomatically", True) is not False:
                session.click(switch_x, window.y + frequency + 35)
            wait_until(lambda: session.settings().get("VNUpdatesDownloadsAutomatically") is False, 20, 0.3,
                       "VNUpdatesDownloadsAutomatically false")
            check(session.settings().get("VNUpdatesFrequency") == "monthly", "the frequency lost")
            session.screenshot("general-page-downloads-off", settings_page_at_rest(session, "General"))

            # Read by an independent reader, as stored.
            read = subprocess.run(
                ["/usr/bin/python3", "-c",
                 "import base64, json, sys; v = json.load(open(sys.argv[1])); "
                 "p = json.loads(base64.b64decode(v['preferences.v1']['$data'])); "
                 "print(p['appearance'], p['networkUnit'], v['VNUpdatesFrequency'], "
                 "v['VNUpdatesDownloadsAutomatically'])", session.settings_path],
                capture_output=True, text=True)
            check(read.stdout.split() == ["dark", "bits", "monthly", "False"],
                  f"the stored settings read {read.stdout!r} {read.stderr!r}")

            session.restart()
            session.wait_for_strip()
            session.item_center("network")
            session.screenshot("network-bits", None)
            window = open_general_page(session)
            image = session.screenshot("general-page-after-restart", window)
            check(max(image.pixel(window.width - 10, window.height - 10)) < 100,
                  f"the settings window is not dark: {image.pixel(window.width - 10, window.height - 10)}")
    finally:
        peer.stop()
        shutil.rmtree(home, ignore_errors=True)


# Nothing lost silently.


def settings_folder(home):
    return os.path.join(home, ".config", driver.IDENTIFIER)


@scenario
def OversizedSettingsAreSetAsideToldAndQuitInTime(program, artifacts):
    """A 50 MiB settings file (choices first, then a huge member) is set aside at the start as
    "defaults.json.unreadable" with one diagnostic line; the choices in its first megabyte are kept;
    the General page says what happened and where the copy is; SIGTERM ends the program within 2 s
    and leaves no temporary file."""
    home = tempfile.mkdtemp(prefix="varnel-e2e-home-")
    try:
        folder = settings_folder(home)
        os.makedirs(folder, mode=0o700)
        document = {"VNUpdatesConsent": "declined", "preferences.diskHistory.retentionDays": 7,
                    "preferences.v1": driver.encode_data(driver.preferences_document(enabled=("cpu", "memory"))),
                    "zz.padding": "x" * (50 << 20)}
        with open(os.path.join(folder, "defaults.json"), "w", encoding="utf-8") as f:
            json.dump(document, f)
        size = os.path.getsize(os.path.join(folder, "defaults.json"))
        with Session(program, artifacts=artifacts, screen=SCREEN, home=home,
                     environment={"ASAN_OPTIONS": "detect_leaks=0"}) as session:
            copy = os.path.join(folder, "defaults.json.unreadable")
            line = wait_until(lambda: next((l for l in session.stderr_text().splitlines()
                                            if "could not be read whole" in l), None), 20, 0.3, "the settings line")
            print(f"log: {line}")
            check("(larger than 1 MiB)" in line and line.endswith("kept as " + copy), f"the line: {line}")
            check(os.path.getsize(copy) == size, "the copy is not the whole file")
            kept = session.settings()
            check(kept.get("VNUpdatesConsent") == "declined" and kept.get("preferences.diskHistory.retentionDays") == 7
                  and "zz.padding" not in kept, f"the kept settings: {sorted(kept)}")
            window = open_general_page(session)
            image = session.screenshot("general-page-notice", window)
            controls = form_controls(image, window.width - 47)
            check(controls, "no control on the General page")
            # The notice's title and its note stand above "Open at login", the page's first switch.
            lines = lines_in(image, window.width // 3, window.width - 100, 50, controls[0][0] - 8)
            check(len(lines) >= 3, f"{len(lines)} lines of text above the first switch")

            status, seconds = session.quit_program()
            print(f"SIGTERM: the process ended {seconds:.3f} s after the signal, status {status}")
            check(status == 0, f"the program ended with status {status}")
            check(seconds < 2 * driver.TIME_SCALE, f"the program took {seconds:.1f} s to end after SIGTERM")
            left = [name for name in os.listdir(folder) if name.endswith(".tmp")]
            check(not left, f"temporary files left: {left}")
    finally:
        shutil.rmtree(home, ignore_errors=True)


def history_folder(session):
    return os.path.join(session.folder("data"), driver.IDENTIFIER, "History")


@scenario
def HistoryFolderLinkedIsRefusedAndOneWithAWrongModeRepaired(program, artifacts):
    """With history on disk on, a History folder that is a symbolic link is refused: one line, and
    the Performance page's history section says "History on disk is off: …"; at the next start, a
    real folder of mode 0755 in its place is set to 0700, said in one line."""
    with Session(program, artifacts=artifacts, screen=SCREEN, preferences=driver.preferences_document(),
                 settings={"preferences.diskHistory.enabled": True},
                 environment={"ASAN_OPTIONS": "detect_leaks=0"}, accessibility=True,
                 before_program=lambda session: link_history(session)) as session:
        session.wait_for_strip()
        line = wait_until(lambda: next((l for l in session.stderr_text().splitlines() if " is refused: " in l),
                                       None), 20, 0.3, "the refusal's line")
        print(f"log: {line}")
        check(line.endswith("it is a symbolic link; history on disk is off"), f"the line: {line}")
        window, _ = performance_history_section(session)
        session.screenshot("history-refused", window)
        check(os.path.islink(history_folder(session)), "the link was changed")

        session.quit_program()
        os.remove(history_folder(session))
        os.mkdir(history_folder(session))
        os.chmod(history_folder(session), 0o755)
        session.restart()
        wait_until(lambda: os.stat(history_folder(session)).st_mode & 0o777 == 0o700, 20, 0.3, "mode 0700")
        # The line is written once the mode is set.
        repaired = wait_until(lambda: [line for line in session.stderr_text().splitlines()
                                       if "had mode 0755; set to 0700" in line], 20, 0.3, "the repair's line")
        print(f"log: {repaired}")
        check(len(repaired) == 1, f"the repair's lines: {repaired}")


def link_history(session):
    elsewhere = os.path.join(session.home, "elsewhere")
    os.makedirs(elsewhere, mode=0o700)
    os.makedirs(os.path.dirname(history_folder(session)), exist_ok=True)
    os.symlink(elsewhere, history_folder(session))


def fill_the_data_folder(session):
    """Mounts a 64 KiB tmpfs as the program's data folder (in the scenario's own mount namespace)
    and fills it."""
    full = os.path.join(session.folder("data"), driver.IDENTIFIER)
    os.makedirs(full, mode=0o700)
    subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k,mode=0700", "varnel-full", full], check=True)
    os.mkdir(os.path.join(full, "History"), 0o700)
    with open(os.path.join(full, "filler"), "wb", buffering=0) as f:
        try:
            while True:
                f.write(b"\0" * 4096)
        except OSError:
            pass


@scenario
@mounts_file_systems
def HistoryOnAFullDiskNamesTheCause(program, artifacts):
    """History on disk kept on a tmpfs that is full (mounted in the scenario's own mount namespace):
    turning saving off writes the closed quarter hour, which fails; the log names ENOSPC in one line,
    and the Performance page says when the last write failed and why."""
    if not os.path.exists(FAKETIME_LIBRARY):
        raise Skipped("libfaketime is missing")
    quarter_in = 15
    with tempfile.TemporaryDirectory(prefix="varnel-clock-") as folder, \
            Session(program, artifacts=artifacts, screen=SCREEN, preferences=driver.preferences_document(),
                    settings={"preferences.diskHistory.enabled": True},
                    environment=(clock := MovableWallClock(folder)).environment(), accessibility=True,
                    before_program=fill_the_data_folder) as session:
        session.wait_for_strip()
        # Saving is on: the clock comes to a quarter hour, then past it and its first sample, which
        # closes it.
        clock.move_before_a_quarter_hour(quarter_in)
        time.sleep(quarter_in + 8 * driver.TIME_SCALE)
        window, places = performance_history_section(session)
        image = session.screenshot("history-on", window)
        column, row = middle(places["Save history on disk"])
        check(is_on_switch(image, column, rows_of(places["Save history on disk"])),
              "\"Save history on disk\" does not show on")
        # Off: what was collected is written with the reason "disabled", onto the full disk.
        session.click(window.x + column, window.y + row)
        line = wait_until(lambda: next((l for l in session.stderr_text().splitlines()
                                        if l.startswith("Varnel: disk history write to ")), None),
                          30 * driver.TIME_SCALE, 0.5, "the failed write's line")
        print(f"log: {line}")
        check("failed: ENOSPC (No space left on device)" in line, f"the line: {line}")
        settle(1.5)  # for the picture alone: the page's account of the failure
        session.screenshot("history-write-failed", session.settings_window())
        subprocess.run(["umount", os.path.join(session.folder("data"), driver.IDENTIFIER)], check=False)


@scenario
@mounts_file_systems
def HeldSettingsLockAndAFullDiskAtQuitAreSaid(program, artifacts):
    """Another process holds defaults.json.lock all along and the data folder is a full tmpfs: the
    strip's items are drawn as soon as without the lock held (within three times as long as a start
    without it just before, and 2 s more); SIGTERM once a quarter hour has closed ends the program
    within 2 s, and its line names ENOSPC for the history it could not write at the quit."""
    if not os.path.exists(FAKETIME_LIBRARY):
        raise Skipped("libfaketime is missing")
    quarter_in = 10
    held = {}

    def items_drawn(session):
        """Waits until every item of the strip shows a picture; answers the seconds since held["begun"]."""
        wait_until(lambda: session.strip() is not None and (items := session.status_items())
                   and session.items_drawn(items), 60 * driver.TIME_SCALE, 0.05, "the strip's items drawn")
        return time.monotonic() - held["begun"]

    # The same start without the lock held, just before: how long the machine takes now.
    def fill(session):
        fill_the_data_folder(session)
        held["begun"] = time.monotonic()

    def hold_the_lock_and_fill(session):
        fill_the_data_folder(session)
        folder = settings_folder(session.home)
        os.makedirs(folder, mode=0o700, exist_ok=True)
        held["lock"] = os.open(os.path.join(folder, "defaults.json.lock"), os.O_RDWR | os.O_CREAT, 0o600)
        fcntl.flock(held["lock"], fcntl.LOCK_EX)
        held["begun"] = time.monotonic()

    with tempfile.TemporaryDirectory(prefix="varnel-clock-") as folder:
        clock = MovableWallClock(folder)
        with Session(program, artifacts=os.path.join(artifacts, "without-the-lock"), screen=SCREEN,
                     preferences=driver.preferences_document(), settings={"preferences.diskHistory.enabled": True},
                     environment=clock.environment(), before_program=fill) as session:
            try:
                baseline = items_drawn(session)
                print(f"strip: items drawn {baseline:.3f} s after the start without the lock held")
            finally:
                subprocess.run(["umount", os.path.join(session.folder("data"), driver.IDENTIFIER)], check=False)

        with Session(program, artifacts=artifacts, screen=SCREEN, preferences=driver.preferences_document(),
                     settings={"preferences.diskHistory.enabled": True}, environment=clock.environment(),
                     before_program=hold_the_lock_and_fill) as session:
            try:
                # Drawn: every item shows a picture.
                drawn = items_drawn(session)
                print(f"strip: items drawn {drawn:.3f} s after the start, the settings lock held")
                session.screenshot("strip-lock-held", session.strip())
                check(drawn < 3 * baseline + 2 * driver.TIME_SCALE,
                      f"the strip took {drawn:.1f} s with the lock held, {baseline:.1f} s without it just before")
                # Said once the settings writer's wait for the lock runs out, on its own thread.
                said = wait_until(lambda: next((l for l in session.stderr_text().splitlines()
                                                if "settings could not be saved: " in l), None),
                                  30 * driver.TIME_SCALE, 0.1, "the line that the settings are kept")
                print(f"log: {said}")
                check(said is not None and "another process holds " in said, f"the settings line: {said}")
                # A quarter hour closes, and its first sample after it; nothing is written before the quit.
                clock.move_before_a_quarter_hour(quarter_in)
                time.sleep(quarter_in + 8 * driver.TIME_SCALE)
                status, seconds = session.quit_program()
                print(f"SIGTERM: the process ended {seconds:.3f} s after the signal, status {status}")
                check(status == 0, f"the program ended with status {status}")
                check(seconds < 2 * driver.TIME_SCALE, f"the program took {seconds:.1f} s to end after SIGTERM")
                line = next((l for l in session.stderr_text().splitlines() if "disk history write at quit to " in l), None)
                print(f"log: {line}")
                check(line is not None and "failed: ENOSPC (No space left on device)" in line, f"the line: {line}")
                # The changes kept in memory get a last try at the end, which the held lock refuses: said.
                lost = next((l for l in session.stderr_text().splitlines() if "settings could not be saved at the end: " in l),
                            None)
                print(f"log: {lost}")
                check(lost is not None and "another process holds " in lost, f"the settings line at the end: {lost}")
            finally:
                if "lock" in held:
                    os.close(held["lock"])
                subprocess.run(["umount", os.path.join(session.folder("data"), driver.IDENTIFIER)], check=False)


# Takes the lock file named by its argument, says so and stops itself: a process stopped while it
# holds the settings lock.
HOLD_AND_STOP = """
import fcntl, os, signal, sys
held = os.open(sys.argv[1], os.O_RDWR | os.O_CREAT, 0o600)
fcntl.flock(held, fcntl.LOCK_EX)
print("held", flush=True)
os.kill(os.getpid(), signal.SIGSTOP)
"""


def stopped(pid):
    with open(f"/proc/{pid}/stat", encoding="utf-8") as f:
        return f.read().rpartition(")")[2].split()[0] == "T"


def main_thread_wakeups(pid):
    """How often the program's main thread went to sleep and was woken, or was taken off the processor."""
    with open(f"/proc/{pid}/task/{pid}/status", encoding="utf-8") as f:
        fields = dict(line.split(":", 1) for line in f if ":" in line)
    return int(fields["voluntary_ctxt_switches"]) + int(fields["nonvoluntary_ctxt_switches"])


def click_answered_in(session, x, y, message):
    """Clicks at (x, y) and answers the seconds until a dropdown shows."""
    begun = time.monotonic()
    session.click(x, y)
    wait_until(session.popover, 30 * driver.TIME_SCALE, 0.01, message)
    return time.monotonic() - begun


def holds_lock(pid, path):
    """Whether the process `pid` holds a lock on the file `path` now (a waiter blocked on it does not)."""
    inode = f":{os.stat(path).st_ino} "
    with open("/proc/locks", encoding="utf-8") as f:
        return any(fields[4] == str(pid) and inode in line
                   for line in f if "->" not in line and len(fields := line.split()) > 5)


def disk_write_time(folder):
    """Seconds this process takes to write a small file in `folder` as a settings store does: a
    temporary file written and synced, renamed into place, the folder synced."""
    started = time.monotonic()
    path = os.path.join(folder, f"disk-write-{threading.get_ident()}")
    with open(path + ".tmp", "wb") as f:
        f.write(b"{}" * 512)
        f.flush()
        os.fsync(f.fileno())
    os.replace(path + ".tmp", path)
    descriptor = os.open(folder, os.O_RDONLY | os.O_DIRECTORY)
    try:
        os.fsync(descriptor)
    finally:
        os.close(descriptor)
    os.remove(path)
    return time.monotonic() - started


def stored_settings(session):
    """The settings file's values; {} while there is none or it does not parse (a damaged file left
    for the program to set aside)."""
    try:
        return session.settings()
    except ValueError:
        return {}


def change_theme_and_click(session, window, item):
    """Chooses the dropdown theme Light on the General page `window` shows, then at once clicks the
    status item centred at `item`: answers the seconds from that click to its dropdown. A write the
    choice made on the event loop would hold both up. (Light keeps the window's look, the same
    before and after, as the page's buttons are found by it.)"""
    image = session.screenshot("general-page", window)
    buttons = popup_buttons(image, window.width - 200, window.width - 30)
    check(buttons, f"no Network speed button on the General page: {buttons}")
    # The theme's middle segment, Light, one segment (69 points) left of Dark, 82 points above the
    # Network speed button's middle.
    network = (buttons[0][1] + buttons[0][2]) // 2
    session.click(window.x + window.width - 67 - 69, window.y + network - 82)
    return click_answered_in(session, *item, "a dropdown after the theme was chosen")


@scenario
def AStoppedHolderOfTheSettingsLockHoldsUpNoClick(program, artifacts):
    """A stopped process holds defaults.json.lock: from before the start over a settings file that
    reads whole, and over one cut short; and taken once the start is over, so that a change made in
    the settings window is the first write to find it held. A click on an item as soon as it stands
    in the strip is answered with its dropdown; a click right after the dropdown theme is chosen on
    the settings window's General page is answered within 1.5 s more than the slowest of the same
    clicks just before it and once the lock is free (a wait for the lock on the event loop would
    hold it up 2 s). The settings the
    start wrote and the theme are kept meanwhile; within 1 s of the holder going the program begins
    writing them (it takes the lock, or its temporary file shows), and the settings file holds them
    once the disk has taken the write's steps; a cut file is left untouched until then, then kept as
    defaults.json.unreadable and said once. The main thread wakes little more often after the holder
    went than with the lock held (a wait polling the lock would wake it 50 times a second)."""
    for name, from_the_start, damaged in (("whole", True, False), ("cut-short", True, True),
                                          ("taken-after-the-start", False, False)):
        print(f"-- {name}")
        stopped_holder_case(program, os.path.join(artifacts, name), from_the_start, damaged)


def stopped_holder_case(program, artifacts, from_the_start, damaged):
    holder = {}
    original = {}

    def hold_and_stop(session):
        folder = settings_folder(session.home)
        os.makedirs(folder, mode=0o700, exist_ok=True)
        if damaged:
            # The preferences the session stored, with a member cut short after them.
            with open(session.settings_path, encoding="utf-8") as f:
                text = f.read().rstrip().removesuffix("}")
            original["bytes"] = text + ', "cut": tr'
            with open(session.settings_path, "w", encoding="utf-8") as f:
                f.write(original["bytes"])
        process = subprocess.Popen([sys.executable, "-c", HOLD_AND_STOP, os.path.join(folder, "defaults.json.lock")],
                                   stdout=subprocess.PIPE, text=True)
        holder["process"] = process
        check(process.stdout.readline().strip() == "held", "the holder did not take the lock")
        wait_until(lambda: stopped(process.pid), 10, 0.01, "the holder to stop")

    def recovery_lines():
        return [l for l in session.stderr_text().splitlines() if "could not be read whole" in l]

    def appearance():
        value = stored_settings(session).get("preferences.v1")
        return (driver.decode_data(value) if value else {}).get("appearance")

    preferences = driver.preferences_document(enabled=("cpu", "memory"))
    with Session(program, artifacts=artifacts, screen=SCREEN, preferences=preferences,
                 before_program=hold_and_stop if from_the_start else None) as session:
        try:
            # The first click lands as soon as the CPU item stands in its place (a click on an item
            # still taking its place may find none under it).
            session.wait_for_strip(60 * driver.TIME_SCALE)
            cpu = session.item_center("cpu")
            first = click_answered_in(session, *cpu, "a dropdown after the first click")
            print(f"first click{', the lock held' if from_the_start else ''}: a dropdown {first:.3f} s after the click")
            session.close_popover()
            kept = None
            if from_the_start:
                # What the start wrote is kept in memory, and said once the writer's wait runs out.
                said = wait_until(lambda: next((l for l in session.stderr_text().splitlines()
                                                if "settings could not be saved: " in l), None),
                                  30 * driver.TIME_SCALE, 0.1, "the line that the settings are kept")
                print(f"log: {said}")
                check("another process holds " in said and "defaults.json.lock" in said, f"the settings line: {said}")
                kept = said.split('"')[1]
                check(kept not in stored_settings(session), f"{kept} was written with the lock held")

            # A change made in the settings window, then a click on the strip at once.
            window = open_general_page(session)
            cpu = session.item_center("cpu")
            if not from_the_start:
                hold_and_stop(session)
            # The same click just before the theme is chosen, the lock held and nothing to write: the
            # machine's pace at this moment, a baseline beside the one taken once the lock is free.
            # Beside a loaded machine's work one click can be a second slower than the next.
            near_click = 0.0
            for _ in range(2):
                near_click = max(near_click, click_answered_in(session, *cpu, "a dropdown before the theme is chosen"))
                session.close_popover()
            print(f"a click before the theme is chosen, the lock held: a dropdown {near_click:.3f} s after the click")
            window = settings_page_at_rest(session, "General")
            changed = change_theme_and_click(session, window, cpu)
            print(f"the theme chosen, the lock held: a dropdown {changed:.3f} s after the next click")
            session.close_popover()
            check(appearance() != "light", "the theme was written with the lock held")
            copy = os.path.join(settings_folder(session.home), "defaults.json.unreadable")
            if damaged:
                with open(session.settings_path, encoding="utf-8") as f:
                    check(f.read() == original["bytes"], "the cut settings file was changed with the lock held")
                check(not os.path.exists(copy), "the cut settings file was set aside with the lock held")
                check(not recovery_lines(), f"a recovery said with the lock held: {recovery_lines()}")

            # Wake-ups of the event loop with the lock held, then after the holder is gone, as long.
            span = 10
            before = main_thread_wakeups(session.app.pid)
            time.sleep(span)
            held_wakeups = main_thread_wakeups(session.app.pid) - before
            process = holder.pop("process")
            process.kill()
            process.wait()
            let_go = time.monotonic()
            before = main_thread_wakeups(session.app.pid)

            def saved():
                return (kept is None or kept in stored_settings(session)) and appearance() == "light"

            # The program's part is to begin its write once the lock is free: it takes the lock (and
            # holds it while its steps reach the disk), names its temporary file or, with a quick
            # disk, is done already. Each step it syncs takes as long as the disk lets it (beside a
            # neighbour writing gigabytes, seconds each, and a cut file takes more steps than a
            # whole one): the file is only required to hold the values within a disk's deadline.
            folder = settings_folder(session.home)
            lock_file = os.path.join(folder, "defaults.json.lock")
            begun = []

            def writing():
                if not begun and (holds_lock(session.app.pid, lock_file) or saved() or any(
                        os.path.exists(os.path.join(folder, name))
                        for name in ("defaults.json.tmp", "defaults.json.unreadable"))):
                    begun.append(time.monotonic() - let_go)
                return begun

            beside = concurrent.futures.ThreadPoolExecutor(1).submit(disk_write_time, session.home)
            wait_until(writing, 30, 0.005, "the program to begin writing the settings once the lock is free")
            wait_until(saved, 60, 0.01, "the kept settings and the theme in the settings file")
            written = time.monotonic() - let_go
            disk = beside.result()
            print(f"the holder gone: the program's write begun {begun[0]:.3f} s later, {kept or 'the theme'} in the "
                  f"file {written:.3f} s later (a write of the disk's own beside it took {disk:.3f} s)")
            check(begun[0] < 1 * driver.TIME_SCALE,
                  f"the program began writing the kept settings {begun[0]:.1f} s after the lock was free")
            if damaged:
                told = wait_until(recovery_lines, 30 * driver.TIME_SCALE, 0.1, "the recovery said")
                print(f"log: {told[0]}")
                check("(cut short)" in told[0] and copy in told[0], f"the recovery line: {told[0]}")
                with open(copy, encoding="utf-8") as f:
                    check(f.read() == original["bytes"], "the copy does not hold the cut file")
                check(stored_settings(session).get("preferences.v1"), "the recovered preferences lost")
            time.sleep(max(0.0, let_go + span - time.monotonic()))
            free_wakeups = main_thread_wakeups(session.app.pid) - before
            print(f"the main thread's wake-ups in {span} s: {held_wakeups} with the lock held, "
                  f"{free_wakeups} after the holder went")
            if damaged:
                check(len(recovery_lines()) == 1, f"the recovery said {len(recovery_lines())} times")

            # The same clicks once the lock is free: the baseline.
            window = settings_page_at_rest(session, "General")
            free_change = change_theme_and_click(session, window, cpu)
            session.close_popover()
            print(f"the theme chosen again (no change), the lock free: a dropdown {free_change:.3f} s after the next click")
            # The settings window closed (a click on its page's title, then Ctrl+W), and the strip as
            # at the first click.
            session.click(window.x + window.width // 2, window.y + 26)
            session.key("ctrl+w")
            session.wait_gone(predicate=driver.is_settings_window, message="the settings window closed by Ctrl+W")
            free_click = free_change
            for module in ("cpu", "memory"):
                x, y = session.item_center(module)
                free_click = max(free_click, click_answered_in(session, x, y, "a dropdown with the lock free"))
                session.close_popover()
            print(f"a click with the lock free: a dropdown {free_click:.3f} s after the click")
            # A program's first click is slower than its later ones by as much as a loaded machine
            # makes it (up to 1.8 s, the lock held or not): it is held only to answering at all. The
            # click after the theme was chosen, with the lock held, is the one a wait would show in.
            check(not from_the_start or first < free_click + 10 * driver.TIME_SCALE,
                  f"the first click took {first:.1f} s, {free_click:.1f} s with the lock free")
            # A wait for the lock on the event loop holds that click up by the store's patience (2 s);
            # the baseline is the slowest of the clicks around it that write nothing.
            baseline = max(free_click, near_click)
            check(changed < baseline + 1.5,
                  f"the click after the theme was chosen with the lock held took {changed:.1f} s, "
                  f"{near_click:.1f} s just before, {free_click:.1f} s with the lock free")
            check(free_wakeups <= 2 * held_wakeups + 20,
                  f"the main thread woke {free_wakeups} times after the holder went, {held_wakeups} with it held")
        finally:
            if "process" in holder:
                holder["process"].kill()
                holder["process"].wait()


def main():
    if sys.argv[1:] == ["--list"]:
        print("\n".join(SCENARIOS))
        return 0
    program, artifacts, names = sys.argv[1], sys.argv[2], sys.argv[3:]
    missing = tools_missing()
    if missing:
        print("end-to-end: skipped, missing " + " ".join(missing))
        return 77
    failed = []
    skipped = []
    for name in names:
        helpers = getattr(SCENARIOS[name], "uses_helpers", False)
        if (helpers or getattr(SCENARIOS[name], "mounts_file_systems", False)) and not helper_services.in_private_run():
            missing = helper_services.tools(program)[1] if helpers else []
            if os.geteuid() != 0 or missing or shutil.which("unshare", path="/usr/bin:/bin") is None:
                skipped.append(name)
                print(f"{name}: skipped, the helpers are root's and need unshare and {missing or 'their programs'}")
                continue
            # Again in a namespace with a private /run, where the scenario runs as any other.
            status = subprocess.run(helper_services.private_run_command(
                [sys.executable, os.path.abspath(__file__), program, artifacts, name]),
                env=os.environ | {helper_services.PRIVATE_RUN: "1"}).returncode
            if status == 77:
                skipped.append(name)
            elif status != 0:
                failed.append(name)
            continue
        folder = os.path.join(artifacts, name)
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        begun = time.monotonic()
        try:
            SCENARIOS[name](program, folder)
            print(f"{name}: passed in {time.monotonic() - begun:.1f} s (screenshots in {folder})")
        except Skipped as reason:
            skipped.append(name)
            print(f"{name}: skipped, {reason}")
        except Exception:
            failed.append(name)
            print(f"{name}: FAILED after {time.monotonic() - begun:.1f} s (screenshots in {folder})")
            traceback.print_exc()
            # The program's own account of the moments before the failure.
            log = os.path.join(folder, "program-stderr.txt")
            if os.path.exists(log):
                with open(log, encoding="utf-8", errors="replace") as f:
                    lines = f.readlines()[-40:]
                print(f"{name}: the program's last {len(lines)} lines of standard error:\n{''.join(lines)}", end="")
    if failed:
        return 1
    return 77 if skipped and len(skipped) == len(names) else 0


if __name__ == "__main__":
    sys.exit(main())
