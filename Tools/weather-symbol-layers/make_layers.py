#!/usr/bin/python3
"""Makes the layer drawings of the weather symbols from the installed Bootstrap icon drawings.

Usage: make_layers.py TABLE ICONS_DIR OUT_DIR

Reads the layer table (Resources/Symbols/weather-layers.json) and writes into OUT_DIR:
  WeatherSymbolLayers.inc  the table as C++ (always, even without the drawings);
  layers/<name>.<n>.svg    one drawing per layer, in its symbol's 16-unit box (when ICONS_DIR has
                           the sources);
  layers.txt               the drawings written, one per line.
Files are rewritten only when their content changes, so that the build does not redo its work.
"""

import json
import os
import re
import sys

ROLES = ["cloud", "sun", "moon", "stars", "precipitation", "bolt", "body", "mercury"]
NUMBER = re.compile(r"[-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?")
ARGUMENTS = {"M": 2, "L": 2, "H": 1, "V": 1, "C": 6, "S": 4, "Q": 4, "T": 2, "A": 7, "Z": 0}


def tokens(d):
    """The path data as a list of (command, [numbers]) with one segment per entry, implicit
    repetitions made explicit (a moveto's extra pairs become linetos)."""
    out = []
    i = 0
    command = None
    while i < len(d):
        c = d[i]
        if c.isspace() or c == ",":
            i += 1
            continue
        if c.isalpha():
            command = c
            i += 1
            if command in "Zz":
                out.append((command, []))
            continue
        if command is None:
            raise ValueError("path data starts with a number")
        count = ARGUMENTS[command.upper()]
        numbers = []
        while len(numbers) < count:
            while i < len(d) and (d[i].isspace() or d[i] == ","):
                i += 1
            if command in "Aa" and len(numbers) in (3, 4):
                numbers.append(float(d[i]))  # an arc flag is one digit, even when run together
                i += 1
                continue
            m = NUMBER.match(d, i)
            if not m:
                raise ValueError("bad number at %d in %r" % (i, d))
            numbers.append(float(m.group()))
            i = m.end()
        out.append((command, numbers))
        if command == "M":
            command = "L"
        elif command == "m":
            command = "l"
    return out


def number(x):
    text = ("%.4f" % x).rstrip("0").rstrip(".")
    return "0" if text in ("-0", "") else text


def subpaths(d):
    """The subpaths of the path data, each as (data with an absolute first moveto, bounding box of
    its points)."""
    result = []
    x = y = 0.0
    start = (0.0, 0.0)
    current = None  # (segments, points)
    closed = False

    def begin(px, py):
        nonlocal current
        current = (["M%s %s" % (number(px), number(py))], [(px, py)])
        result.append(current)

    for command, a in tokens(d):
        upper = command.upper()
        relative = command.islower() and upper != "Z"
        if upper == "M":
            x, y = (x + a[0], y + a[1]) if relative else (a[0], a[1])
            start = (x, y)
            begin(x, y)
            closed = False
            continue
        if current is None or closed:
            begin(*start)  # drawing after a closepath starts a new subpath at the last start
            x, y = start
            closed = False
        segments, points = current
        segments.append(command + " ".join(number(v) for v in a))
        if upper == "Z":
            x, y = start
            closed = True
            continue
        ox, oy = (x, y) if relative else (0.0, 0.0)
        if upper == "H":
            x = ox + a[0] if relative else a[0]
        elif upper == "V":
            y = oy + a[0] if relative else a[0]
        elif upper == "A":
            x, y = ox + a[5], oy + a[6]
        else:
            for k in range(0, len(a) - 2, 2):
                points.append((ox + a[k], oy + a[k + 1]))
            x, y = ox + a[-2], oy + a[-1]
        points.append((x, y))
    boxes = []
    for segments, points in result:
        xs = [p[0] for p in points]
        ys = [p[1] for p in points]
        boxes.append(("".join(segments), (min(xs), min(ys), max(xs), max(ys))))
    return boxes


PATH = re.compile(r"<path\b([^>]*)/?>")
ATTRIBUTE = re.compile(r'([a-z-]+)="([^"]*)"')


def paths(svg_text):
    """The <path> elements of a drawing as dictionaries of their attributes."""
    return [dict(ATTRIBUTE.findall(m.group(1))) for m in PATH.finditer(svg_text)]


def area(box):
    return (box[2] - box[0]) * (box[3] - box[1])


def select(layer, source_paths, taken):
    """The path data of one layer, and its fill rule."""
    if "path" in layer:
        path = source_paths[layer["path"]]
        return path["d"], path.get("fill-rule")
    if len(source_paths) != 1:
        raise ValueError("subpaths are taken from a drawing with one <path>")
    path = source_paths[0]
    parts = subpaths(path["d"])
    how = layer["subpaths"]
    if how == "all":
        return path["d"], path.get("fill-rule")
    if how == "largest":
        chosen = [max(range(len(parts)), key=lambda i: area(parts[i][1]))]
    elif how == "middle":
        largest = max(range(len(parts)), key=lambda i: area(parts[i][1]))
        others = [i for i in range(len(parts)) if i != largest]
        chosen = [min(others, key=lambda i: abs((parts[i][1][0] + parts[i][1][2]) / 2 - 8))]
    elif how == "rest":
        chosen = [i for i in range(len(parts)) if i not in taken]
    else:
        raise ValueError("unknown subpaths %r" % how)
    taken.update(chosen)
    return "".join(parts[i][0] for i in chosen), path.get("fill-rule")


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def main():
    table_path, icons, out = sys.argv[1:4]
    with open(table_path, encoding="utf-8") as f:
        table = json.load(f)
    os.makedirs(os.path.join(out, "layers"), exist_ok=True)

    have_sources = all(
        os.path.exists(os.path.join(icons, layer.get("source", symbol.get("source", ""))))
        for symbol in table["symbols"] for layer in symbol["layers"])
    written = []
    cpp = ["// Made by Tools/weather-symbol-layers from Resources/Symbols/weather-layers.json: not to be edited.",
           ""]
    entries = []
    for index, symbol in enumerate(table["symbols"]):
        name = symbol["name"]
        rows = []
        taken_by_source = {}
        for n, layer in enumerate(symbol["layers"]):
            if layer["role"] not in ROLES or layer["palette"] not in (1, 2, 3):
                raise ValueError("%s: bad role or palette place" % name)
            resource = "layers/%s.%d.svg" % (name, n)
            rows.append("    {SymbolLayerRole::%s, %d, %s, \"%s\"}," % (
                layer["role"], layer["palette"] - 1, "true" if layer.get("knocksOut") else "false", resource))
            if not have_sources:
                continue
            source = layer.get("source", symbol.get("source"))
            with open(os.path.join(icons, source), encoding="utf-8") as f:
                source_paths = paths(f.read())
            data, rule = select(layer, source_paths, taken_by_source.setdefault(source, set()))
            transform = ' transform="%s"' % layer["transform"] if "transform" in layer else ""
            fill_rule = ' fill-rule="%s"' % rule if rule else ""
            svg = ('<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 16 16">'
                   '<path%s%s d="%s"/></svg>\n' % (transform, fill_rule, data))
            write_if_changed(os.path.join(out, resource), svg)
            written.append(resource)
        cpp.append("constexpr SymbolLayer layers%d[] = {" % index)
        cpp.extend(rows)
        cpp.append("};")
        entries.append("    {\"%s\", layers%d}," % (name, index))
    cpp.append("")
    cpp.append("constexpr LayeredSymbol layeredSymbolTable[] = {")
    cpp.extend(entries)
    cpp.append("};")
    write_if_changed(os.path.join(out, "WeatherSymbolLayers.inc"), "\n".join(cpp) + "\n")
    write_if_changed(os.path.join(out, "layers.txt"), "".join(r + "\n" for r in written))
    if not have_sources:
        print("weather-symbol-layers: the drawings under %s are missing (run scripts/setup)" % icons,
              file=sys.stderr)


if __name__ == "__main__":
    main()
