#!/usr/bin/python3
"""Prints what a screen reader is told by the running program over AT-SPI, one line per event.

A manual tool: start it on the same session bus as the program (run both under one
`dbus-run-session`, the program with QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1), then drive the
program by keys. Each line gives the event, the object's role, name and states, and for a
focus event the dialog around the object (its role, name and whether it is modal), so what a
listener hears can be read straight off:

  focus            object:state-changed:focused on the object the keys reached
  state            other state changes (selected, checked, showing, ...)
  announcement     object:announcement
  live             a name or text change of an object that is a live region (status, alert)
  name             a name change of the object that has the focus (a reader says it again)
  text             object:text-changed on any object

Usage: tools/atspi_listen.py [--app NAME] [--seconds N] [--all-states] [--all-names]
"""

import argparse
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

LIVE_ROLES = {"status bar", "alert", "notification", "log", "timer"}


def describe(obj):
    try:
        role = obj.get_role_name()
        name = obj.get_name() or ""
        states = obj.get_state_set().get_states()
        state_names = sorted(Atspi.StateType(s).value_nick for s in states)
    except GLib.Error as e:
        return f"<gone: {e.message}>"
    return f"[{role}] {name!r} {{{','.join(state_names)}}}"


def focused(obj):
    try:
        return obj.get_state_set().contains(Atspi.StateType.FOCUSED)
    except GLib.Error:
        return False


def dialog_of(obj):
    """The nearest ancestor (or the object) with a dialog role, described, or ''."""
    try:
        node, depth = obj, 0
        while node is not None and depth < 40:
            if node.get_role_name() in ("dialog", "alert", "file chooser"):
                return " in " + describe(node)
            node, depth = node.get_parent(), depth + 1
    except GLib.Error:
        pass
    return ""


def app_name(obj):
    try:
        return obj.get_application().get_name()
    except (GLib.Error, AttributeError):
        return ""


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--app", default="", help="only events of applications whose name holds this")
    ap.add_argument("--seconds", type=float, default=0, help="stop after this long (0: run until killed)")
    ap.add_argument("--all-states", action="store_true", help="print every state change, not only focus/modal/selected")
    ap.add_argument("--all-names", action="store_true", help="print every name change, not only the focused object's")
    args = ap.parse_args()
    start = time.monotonic()

    def emit(kind, event, extra=""):
        if args.app and args.app not in app_name(event.source):
            return
        print(f"{time.monotonic() - start:8.3f} {kind:12} {describe(event.source)}{extra}", flush=True)

    def on_event(event):
        t = event.type
        if t.startswith("object:state-changed:focused"):
            if event.detail1:
                emit("focus", event, dialog_of(event.source))
        elif t.startswith("object:state-changed"):
            state = t.split(":")[-1]
            if args.all_states or state in ("selected", "checked", "modal", "showing"):
                emit("state", event, f" {state}={event.detail1}")
        elif t.startswith("object:announcement"):
            emit("announcement", event, f" said={event.any_data!r}")
        elif t.startswith("object:property-change:accessible-name"):
            try:
                live = event.source.get_role_name() in LIVE_ROLES
            except GLib.Error:
                live = False
            if live:
                emit("live", event, " (name changed)")
            elif focused(event.source) or args.all_names:
                emit("name", event, " (name changed)")
        elif t.startswith("object:text-changed"):
            try:
                live = event.source.get_role_name() in LIVE_ROLES
            except GLib.Error:
                live = False
            emit("live" if live else "text", event, f" {t.split(':')[-1]} {event.any_data!r}")
        elif t.startswith("window:"):
            emit("window", event, f" {t}")

    listener = Atspi.EventListener.new(on_event)
    for kind in ("object:state-changed", "object:announcement", "object:property-change:accessible-name",
                 "object:text-changed", "window:activate", "window:create"):
        listener.register(kind)
    print("listening", flush=True)
    if args.seconds > 0:
        GLib.timeout_add(int(args.seconds * 1000), lambda: Atspi.event_quit() or False)
    Atspi.event_main()
    return 0


if __name__ == "__main__":
    sys.exit(main())
