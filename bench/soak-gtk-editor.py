#!/usr/bin/env python3
# A GTK 3 text window for the soak bench: one text view at X Y W H.
# Prints "READY" once shown, "FOCUS 1" / "FOCUS 0" as its window gains or loses
# the keyboard focus and "TEXT <CLOCK_MONOTONIC ns> <hex UTF-8>" on every change
# of its text; SIGUSR1 empties it.
import signal
import sys
import time

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import GLib, Gtk  # noqa: E402


def say(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


x, y, w, h = (int(v) for v in sys.argv[1:5])
window = Gtk.Window(title="Soak GTK editor")
window.move(x, y)
window.set_default_size(w, h)
view = Gtk.TextView()
view.set_wrap_mode(Gtk.WrapMode.WORD_CHAR)
scroll = Gtk.ScrolledWindow()
scroll.add(view)
window.add(scroll)
buffer = view.get_buffer()


def changed(buf):
    text = buf.get_text(buf.get_start_iter(), buf.get_end_iter(), True)
    say("TEXT %d %s" % (time.monotonic_ns(), text.encode("utf-8").hex()))


def clear():
    buffer.set_text("")
    return GLib.SOURCE_CONTINUE


buffer.connect("changed", changed)
window.connect("focus-in-event", lambda *_: say("FOCUS 1"))
window.connect("focus-out-event", lambda *_: say("FOCUS 0"))
window.connect("map-event", lambda *_: say("READY"))
window.connect("destroy", Gtk.main_quit)
GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGUSR1, clear)
GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, lambda: Gtk.main_quit())
window.show_all()
view.grab_focus()
Gtk.main()
