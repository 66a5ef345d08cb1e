#!/usr/bin/python3
"""Listens on the accessibility bus as a screen reader does, and reports each
event it hears as one line of JSON on stdout (see atspi_listener.h).

Registers for focus, every state change, name and description changes,
announcements and window activation, from every application on the bus. Each
line holds the event's type, its two details, its text (when the event carries
one) and what the source said of itself when the event arrived: role, name,
description, object path, and its parent's role, name and path (for a table's
cell: the table).
A line {"ready": true} says the listener is registered.

Needs the GObject introspection data of libatspi (Debian gir1.2-atspi-2.0)
and python3-gi. The bus is the one AT_SPI_BUS_ADDRESS names, else the one the
session bus's org.a11y.Bus service gives.
"""
import json
import signal
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

EVENTS = (
    "focus:",
    "object:state-changed",
    "object:property-change:accessible-name",
    "object:property-change:accessible-description",
    "object:announcement",
    "window:activate",
)


def said(call):
    try:
        value = call()
        return value if value is not None else ""
    except GLib.Error:
        return None  # gone, or not answering


def role_of(accessible):
    return said(accessible.get_role_name) if accessible is not None else None


def report(event):
    source = event.source
    line = {"type": event.type, "detail1": event.detail1, "detail2": event.detail2}
    if isinstance(event.any_data, str):
        line["text"] = event.any_data
    if source is not None:
        # What the program says now, not what an earlier event left in the cache.
        source.clear_cache()
        line["role"] = role_of(source)
        line["name"] = said(source.get_name)
        line["description"] = said(source.get_description)
        line["path"] = source.path
        parent = said(source.get_parent)
        if parent:
            line["parentRole"] = role_of(parent)
            line["parentName"] = said(parent.get_name)
            line["parentPath"] = parent.path
    sys.stdout.write(json.dumps(line) + "\n")
    sys.stdout.flush()


def main():
    # A busy machine answers slowly: wait for the program rather than lose an event's words.
    Atspi.set_timeout(20000, 30000)
    listener = Atspi.EventListener.new(report)
    for name in EVENTS:
        listener.register(name)
    signal.signal(signal.SIGTERM, lambda *_: Atspi.event_quit())
    # Told once the registrations have reached the registry.
    GLib.idle_add(lambda: print(json.dumps({"ready": True}), flush=True) and False)
    Atspi.event_main()


if __name__ == "__main__":
    main()
