"""The window as a screen reader meets it: walks the program's AT-SPI tree and fails on any object
without a name, with a line break in its name, or with the name of another object.

    atspi_walk.py PID LAYOUT.json

PID is the running window program's; LAYOUT.json is kelvara-trace --layout, which says how many
controls and menu entries the tree must hold. Run with DBUS_SESSION_BUS_ADDRESS naming a bus whose
accessibility bus is up. It walks the window as it starts, presses FIRE of Panel 1 through the
tree and walks again once the fire has gone round, opens the legend and the history from the menu
and walks every window, checks that F10 opens the menu bar, and starts the demonstration to hear its text announced as a name change. Exits 0 when
every walk is clean, 1 with every problem listed otherwise.
"""
import json
import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

problems = []


def fail(what):
    problems.append(what)
    print(f"FAIL: {what}")


def wait_for(what, condition, seconds):
    """condition()'s value once it is true; None, with a failure, when it has not been within seconds."""
    end = time.monotonic() + seconds
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > end:
            fail(f"{what} within {seconds} s")
            return None
        time.sleep(0.2)


def children(obj):
    out = []
    for i in range(obj.get_child_count()):
        child = obj.get_child_at_index(i)
        if child is not None:
            out.append(child)
    return out


def walk(obj, path=""):
    """Every object under obj as (path, role, name, object), depth first."""
    out = []
    for child in children(obj):
        name = child.get_name() or ""
        here = f"{path}/{child.get_role_name()}[{name!r}]"
        out.append((here, child.get_role_name(), name, child))
        out.extend(walk(child, here))
    return out


def application(pid):
    desktop = Atspi.get_desktop(0)
    for app in children(desktop):
        try:
            if app.get_process_id() == pid:
                return app
        except GLib.Error:
            continue  # an application that ended while we looked
    return None


def check_names(objects, when):
    """Every object has a name of its own, on one line. (The toolkit names a combo box on this
    platform by its current entry, so that entry, inside the box, may share the box's name.)"""
    seen = {}
    for path, role, name, _ in objects:
        if not name.strip():
            fail(f"{when}: an unnamed {role} at {path}")
        elif "\n" in name:
            fail(f"{when}: a line break in the name of {path}")
        elif role == "list item" and path.startswith(f"{seen.get(name)}/list[") and "/combo box[" in seen.get(name, ""):
            continue
        elif name in seen:
            fail(f"{when}: {seen[name]} and {path} share the name {name!r}")
        else:
            seen[name] = path
    print(f"{when}: {len(objects)} objects walked, {len(seen)} distinct names")
    return seen


def find(objects, role, name):
    for _, r, n, obj in objects:
        if r == role and n == name:
            return obj
    fail(f"no {role} named {name!r}")
    return None


def press(obj, what):
    """The object's first action (a button's Press, a menu entry's trigger), as a screen reader does it."""
    if obj is None or "Action" not in obj.get_interfaces() or Atspi.Action.get_n_actions(obj) < 1:
        fail(f"{what} has no action to press")
        return
    Atspi.Action.do_action(obj, 0)


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    pid = int(argv[1])
    with open(argv[2], encoding="utf-8") as f:
        layout = json.load(f)
    controls = layout["controls"]
    buttons = sum(1 for c in controls if c["kind"] == "button")
    entries = len(layout["menu"])
    caption = layout["window"]["caption"]

    app = wait_for("the program in the accessibility tree", lambda: application(pid), 20)
    if app is None:
        return 1
    frame = wait_for(f'a frame "{caption}"',
                     lambda: next((c for c in children(app) if c.get_role_name() == "frame" and c.get_name() == caption), None),
                     20)
    if frame is None:
        return 1
    objects = wait_for("the whole window in the tree", lambda: (lambda o: o if len(o) > len(controls) else None)(walk(frame)), 20)
    if objects is None:
        return 1
    check_names(objects, "at start")

    # Every control and every menu entry is in the tree once: the client area holds one object per
    # control, the menu bar one entry per menu line (and a menu under each title that opens one).
    parts = children(frame)
    bars = [p for p in parts if p.get_role_name() == "menu bar"]
    areas = [p for p in parts if p.get_role_name() != "menu bar"]
    if len(bars) != 1 or len(areas) != 1:
        fail(f"the window holds {[p.get_role_name() for p in parts]}, not one client area and one menu bar")
    else:
        in_area = walk(areas[0])
        if len(in_area) != len(controls):
            fail(f"the client area shows {len(in_area)} objects for the {len(controls)} controls")
        pushed = sum(1 for _, r, _, _ in in_area if r == "push button")
        if pushed != buttons:
            fail(f"{pushed} push buttons in the tree for the {buttons} buttons")
        items = sum(1 for _, r, _, _ in walk(bars[0]) if r == "menu item")
        if items != entries:
            fail(f"{items} menu items in the tree for the {entries} menu entries")

    # F10 opens the menu bar at its first title, as desktop programs do: its menu shows; Escape
    # closes it again (twice: the menu, then the bar). A lone Alt does the same.
    if len(bars) == 1:
        first = next((n for _, r, n, _ in walk(bars[0]) if r == "popup menu"), None)
        def shown_menu():
            return next((o for _, r, n, o in walk(bars[0])
                         if r == "popup menu" and n == first and o.get_state_set().contains(Atspi.StateType.SHOWING)), None)
        subprocess.run(["xdotool", "key", "F10"], check=False)
        if wait_for(f"the {first!r} open after F10", shown_menu, 10) is not None:
            for _ in range(2):
                subprocess.run(["xdotool", "key", "Escape"], check=False)
                time.sleep(0.3)
            if shown_menu() is not None:
                fail(f"the {first!r} still open after Escape")
        # A lone Alt press takes the keyboard to the first title too; Down opens its menu.
        subprocess.run(["xdotool", "key", "alt"], check=False)
        time.sleep(0.3)
        subprocess.run(["xdotool", "key", "Down"], check=False)
        if wait_for(f"the {first!r} open after Alt, Down", shown_menu, 10) is not None:
            for _ in range(2):
                subprocess.run(["xdotool", "key", "Escape"], check=False)
                time.sleep(0.3)

    # The names follow the state: FIRE of Panel 1, pressed through the tree, lights its indicator
    # at every panel, and the counters and indicators still have a name each.
    press(find(objects, "push button", "FIRE, Panel 1"), "FIRE, Panel 1")
    lit = "Panel 6: fire from Panel 1, lit"
    after = wait_for(f'"{lit}"', lambda: (lambda o: o if any(n == lit for _, _, n, _ in o) else None)(walk(frame)), 30)
    if after is not None:
        seen = check_names(after, "after FIRE")
        for name in ("Panel 1 fire counter: 1", "Panel 4: fire from Panel 1, lit"):
            if name not in seen:
                fail(f'no "{name}" after FIRE')

    # The legend: a window of its own, every line in it named. (Each window is a list of its own to a
    # screen reader, so a name is checked against the other names of its window.)
    press(find(objects, "menu item", "Legend"), "Legend")
    legend = wait_for("the legend's window", lambda: next((c for c in children(app) if c.get_name() == "Legend"), None), 10)
    if legend is not None:
        lines = walk(legend)
        if len(lines) < 10:
            fail(f"the legend shows only {len(lines)} objects")
        check_names(lines, "the legend")

    # The history: a pane of the main window.
    press(find(objects, "menu item", "History"), "History")
    history = wait_for("the history's pane",
                       lambda: next((c for c in children(frame) if (c.get_name() or "").startswith("History")), None), 10)
    if history is not None:
        if len(walk(history)) < len(layout["history"]["controls"]):
            fail(f"the history shows fewer objects than its {len(layout['history']['controls'])} controls")
        check_names(walk(history), "the history")

    # The demonstration's text is announced: its object's name changes as each step's text is shown.
    heard = []

    def on_change(event):
        name = event.source.get_name() if event.source is not None else ""
        if name.startswith("Demonstration text: ") and len(name) > 40:
            heard.append(name)

    listener = Atspi.EventListener.new(on_change)
    listener.register("object:property-change:accessible-name")
    press(find(objects, "menu item", "Demonstration"), "Demonstration")
    loop = GLib.MainLoop()
    GLib.timeout_add(200, lambda: (loop.quit() if heard else None) or not heard)
    GLib.timeout_add_seconds(10, loop.quit)
    loop.run()
    listener.deregister("object:property-change:accessible-name")
    if not heard:
        fail("no name change of the demonstration text was heard within 10 s of starting it")
    else:
        print(f"heard: {heard[0][:70]}...")

    if problems:
        print(f"{len(problems)} problems")
        return 1
    print("PASS: every object of the window, the legend and the history has a name of its own")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
