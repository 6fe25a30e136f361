"""Reads the running window over AT-SPI, as a screen reader does, and checks
what it would say: each field named by its label and labelled by it, the
formula's text named, the plot a picture with a name and a description
that follows the table, and the mnemonics offered as key bindings."""

import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


def wait_for(find, what, seconds=20):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        found = find()
        if found:
            return found
        time.sleep(0.1)
    sys.exit(f"FAIL: {what}")


def application(name):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_name() == name:
            return app
    return None


def nodes(root):
    found = [root]
    for i in range(root.get_child_count()):
        child = root.get_child_at_index(i)
        if child is not None:
            found += nodes(child)
    return found


def labelled_by(node):
    names = []
    for relation in node.get_relation_set():
        if relation.get_relation_type() == Atspi.RelationType.LABELLED_BY:
            names += [relation.get_target(i).get_name() for i in range(relation.get_n_targets())]
    return names


def key_binding(node, action):
    actions = node.get_action_iface()
    if actions is None:
        return ""
    for i in range(actions.get_n_actions()):
        if actions.get_action_name(i) == action:
            return actions.get_key_binding(i)
    return ""


def main():
    app = wait_for(lambda: application(sys.argv[1]), f"the window {sys.argv[1]} never appeared on the bus")
    everything = wait_for(lambda: [n for n in nodes(app) if n.get_role_name() == "push button"] and nodes(app),
                          "the window's controls never appeared")

    fields = [n for n in everything if n.get_role_name() == "text"]
    names = [f.get_name() for f in fields]
    expected = ["Values:", "Amplitude", "Frequency:", "Angle:", "Offset", "Soften:", "Values (%x):", "Formula:"]
    check(sorted(names) == sorted(expected), f"the fields are named {names}, not {expected}")
    for field in fields:
        name = field.get_name()
        # The text in the formula's box is named by its label; the box is labelled.
        if name != "Formula:":
            check(name in labelled_by(field), f"{name!r} is not labelled by its label: {labelled_by(field)}")
    combos = [n for n in everything if n.get_role_name() == "combo box"]
    check(len(combos) == 1 and "Formula:" in labelled_by(combos[0]), "the formula's box is not labelled by \"Formula:\"")

    keys = {f.get_name(): key_binding(f, "SetFocus") for f in fields if f.get_name() != "Formula:"}
    buttons = {b.get_name(): key_binding(b, "Press") for b in everything if b.get_role_name() == "push button"}
    for caption in ["Generate", "Test", "About", "Save Data"]:
        check(buttons.get(caption, "").startswith("Alt+"), f"{caption!r} offers no mnemonic: {buttons.get(caption)!r}")
    normal_page = [keys.get(n, "").lower() for n in expected[:6]]
    normal_page += [buttons.get(c, "").lower() for c in ["Generate", "Test", "About", "Save Data"]]
    check(all(k.startswith("alt+") for k in normal_page), f"a control of the normal page offers no mnemonic: {normal_page}")
    check(len(set(normal_page)) == len(normal_page), f"mnemonics of the normal page repeat: {normal_page}")

    plots = [n for n in everything if n.get_name() == "Plot of the table"]
    check(len(plots) == 1, "no plot named \"Plot of the table\"")
    if plots:
        plot = plots[0]
        check(plot.get_role_name() == "image", f"the plot is a {plot.get_role_name()!r}, not an image")
        check("Generate" in plot.get_description(), f"the empty plot says {plot.get_description()!r}")
        generate = [b for b in everything if b.get_role_name() == "push button" and b.get_name() == "Generate"][0]
        actions = generate.get_action_iface()
        actions.do_action([actions.get_action_name(i) for i in range(actions.get_n_actions())].index("Press"))
        said = "320 samples from -30 to 30, one pixel each from the left edge; the zero line is row 95"
        wait_for(lambda: plot.get_description().startswith(said),
                 f"after Generate the plot says {plot.get_description()!r}")

    for failure in failures:
        print(f"FAIL: {failure}")
    if failures:
        sys.exit(1)
    print(f"PASS: {len(fields)} fields, {len(buttons)} buttons and the plot read as a screen reader reads them")


main()
