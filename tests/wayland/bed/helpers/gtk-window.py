#!/usr/bin/env python3
# A GTK 3 window for the Wayland bed: a text view, an entry, or a password
# entry (visibility off, as password dialogs make it), by the first argument
# "text" | "entry" | "password".
# Prints "FOCUS 1" / "FOCUS 0" as it gains or loses the keyboard focus and
# "TEXT <CLOCK_MONOTONIC ns> <hex UTF-8>" on every change of its text;
# SIGUSR1 empties it.
import signal
import sys
import time

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import GLib, Gtk  # noqa: E402


def say(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


mode = sys.argv[1] if len(sys.argv) > 1 else "text"
window = Gtk.Window(title="qz-test-gtk-" + mode)
window.set_default_size(600, 300)
if mode == "text":
    view = Gtk.TextView()
    view.set_wrap_mode(Gtk.WrapMode.WORD_CHAR)
    buffer = view.get_buffer()
    window.add(view)

    def text():
        return buffer.get_text(buffer.get_start_iter(), buffer.get_end_iter(), True)

    def clear():
        buffer.set_text("")
        return GLib.SOURCE_CONTINUE

    buffer.connect("changed", lambda *_: changed())
else:
    view = Gtk.Entry()
    view.set_visibility(mode != "password")
    window.add(view)

    def text():
        return view.get_text()

    def clear():
        view.set_text("")
        return GLib.SOURCE_CONTINUE

    view.connect("changed", lambda *_: changed())


def changed():
    say("TEXT %d %s" % (time.monotonic_ns(), text().encode("utf-8").hex()))


window.connect("focus-in-event", lambda *_: say("FOCUS 1"))
window.connect("focus-out-event", lambda *_: say("FOCUS 0"))
window.connect("destroy", Gtk.main_quit)
GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGUSR1, clear)
GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, Gtk.main_quit)
window.show_all()
view.grab_focus()
Gtk.main()
