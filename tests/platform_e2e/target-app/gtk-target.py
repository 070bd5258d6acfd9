#!/usr/bin/python3
# A GTK 3 program for the X11 layer's end-to-end checks, speaking the same lines on standard
# output as the Qt target:
#   ready <window id>          the window is shown and the field has the focus
#   text <text as JSON string> the field's text changed
#   owned                      the clipboard holds the image of --own-image (again)
# Options:
#   --widget entry|textview    the field (default entry)
#   --text <text>              its initial text
#   --select <start> <length>  the selection, in characters
#   --own-image <w>x<h>        no window: puts a <w>x<h> image on the clipboard and keeps it there;
#                              a line "own" on standard input takes the clipboard back
#   --noise                    with --own-image: random pixels (a PNG too large for one transfer)
# Accessibility follows the environment (NO_AT_BRIDGE=1 turns it off).
import json
import os
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf, GdkX11, GLib, Gdk, Gtk  # noqa: E402


def report(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


def parse(argv):
    options = {"widget": "entry", "text": "", "select": None, "own_image": None, "noise": False}
    i = 1
    while i < len(argv):
        name = argv[i]
        if name == "--widget":
            options["widget"] = argv[i + 1]
            i += 2
        elif name == "--text":
            options["text"] = argv[i + 1]
            i += 2
        elif name == "--select":
            options["select"] = (int(argv[i + 1]), int(argv[i + 2]))
            i += 3
        elif name == "--noise":
            options["noise"] = True
            i += 1
        elif name == "--own-image":
            width, height = argv[i + 1].split("x")
            options["own_image"] = (int(width), int(height))
            i += 2
        else:
            raise SystemExit("unknown option " + name)
    return options


def screenshot_like(width, height):
    # Flat areas, edges and text-like stripes, as a screen capture has: not noise.
    pixbuf = GdkPixbuf.Pixbuf.new(GdkPixbuf.Colorspace.RGB, False, 8, width, height)
    pixbuf.fill(0xF2F2F2FF)
    band = max(1, height // 24)
    for row in range(0, height, band * 2):
        sub = pixbuf.new_subpixbuf(0, row, width, min(band, height - row))
        sub.fill(0x3060A0FF if (row // band) % 4 == 0 else 0xDDE4EEFF)
    for column in range(0, width, max(1, width // 16)):
        sub = pixbuf.new_subpixbuf(column, 0, max(1, width // 64), height)
        sub.fill(0x202020FF)
    return pixbuf


def noise(width, height):
    data = GLib.Bytes.new(os.urandom(width * height * 3))
    return GdkPixbuf.Pixbuf.new_from_bytes(data, GdkPixbuf.Colorspace.RGB, False, 8, width, height, width * 3)


def own_image(width, height, noisy):
    pixbuf = noise(width, height) if noisy else screenshot_like(width, height)
    clipboard = Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD)

    def take():
        clipboard.set_image(pixbuf)
        report("owned")

    def on_input(channel, condition):
        line = channel.readline()
        if not line:
            Gtk.main_quit()
            return False
        if line.strip() == "own":
            take()
        return True

    take()
    GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.IO_IN | GLib.IO_HUP, on_input)
    Gtk.main()


def show_field(options):
    window = Gtk.Window(title="Quillmot GTK Target")
    window.set_default_size(420, 160)
    window.move(100, 100)
    window.connect("destroy", Gtk.main_quit)

    if options["widget"] == "textview":
        view = Gtk.TextView()
        buffer = view.get_buffer()
        buffer.set_text(options["text"])
        window.add(view)
        field = view

        def current_text():
            return buffer.get_text(buffer.get_start_iter(), buffer.get_end_iter(), True)

        buffer.connect("changed", lambda *_: report("text " + json.dumps(current_text())))

        def select(start, length):
            buffer.select_range(buffer.get_iter_at_offset(start), buffer.get_iter_at_offset(start + length))
    else:
        entry = Gtk.Entry()
        entry.set_text(options["text"])
        window.add(entry)
        field = entry
        entry.connect("changed", lambda *_: report("text " + json.dumps(entry.get_text())))

        def select(start, length):
            entry.select_region(start, start + length)

    window.show_all()
    field.grab_focus()

    def settle():
        window.present()
        field.grab_focus()
        if options["select"] is not None:
            select(*options["select"])
        report("ready %d" % window.get_window().get_xid())
        return False

    GLib.timeout_add(200, settle)
    Gtk.main()


def main():
    options = parse(sys.argv)
    if options["own_image"] is not None:
        own_image(*options["own_image"], options["noise"])
    else:
        show_field(options)


if __name__ == "__main__":
    main()
