#!/usr/bin/env python3
"""Drives the Standalone's editor in a real X window, as a person would.

Runs the Standalone twice on a private Xvfb display: the first run hovers,
presses, clicks, drags and resizes, probing the pixels each look defines; the
second checks that the scale chosen by the resize comes back.

Where the settings go: run as root, JUCE would keep the editor's scale in the
all-users file under /var. The app is therefore started as the unprivileged
user "nobody", for whom the all-users folder cannot be written, so the user's
file under its HOME serves; that is the editor's own fallback. HOME and a copy
of the binary live in a private temporary folder that "nobody" can reach
(the build tree may not be) and that is removed at the end; screenshots and
logs go to the work folder. Nothing else is written.

Usage: standalone_e2e.py <Standalone binary> <work folder>
"""

import os
import pwd
import shutil
import signal
import sys
import tempfile
import time

from xharness import (BASE_HEIGHT, BASE_WIDTH, PROBE_TIMEOUT, Editor, Failure, Screen, Standalone, centre,
                      distance, expect_colour, first_complaint, lighten, log, stored_scale, wait_for)

BEIGE = (0xE2, 0xC8, 0xA0)
DARK_GREY = (0x32, 0x32, 0x32)

# Canvas coordinates of the controls this test touches.
LFO_METER = (35, 14, 15, 15)
LFO_SHAPE_KNOB = (35, 180, 90, 90)
LFO_RATE_KNOBS = (35, 53, 90, 90)
TONE_STAGES_KNOB = (508, 180, 90, 90)
MAIN_FREQUENCY_KNOB = (668, 70, 144, 144)
V_BUTTON = (814, 403, 25, 11)
HIDDEN_PANEL = (630, 226, 394, 206)
LFO_SYNC_SWITCH = (630 + 326, 226 + 69, 36, 14)
LOGO_BUTTON = (988, 12, 25, 20)
NEUTRAL = (145, 160)  # a bare part of the LFO field, clear of every control



def first_run(binary, work, home, run_as, settings_file):
    screen = Screen(work)
    app = None
    try:
        app = Standalone(binary, screen, home, run_as)
        editor = Editor(app, BASE_WIDTH)
        log("window found: editor at %d,%d, %dx%d" % (editor.left, editor.top, editor.width, editor.height))

        # Where the editor must be: the meter's beige ring around its unlit centre.
        editor.move(*NEUTRAL)
        meter_ring = (LFO_METER[0] + 7, LFO_METER[1] + 1)
        meter_centre = (LFO_METER[0] + 7, LFO_METER[1] + 7)
        rest = wait_for(screen, "editor at scale 1.0 with its meter", lambda p: first_complaint(
            expect_colour(editor, p, meter_ring, BEIGE, 12, "meter ring"),
            expect_colour(editor, p, meter_centre, DARK_GREY, 12, "meter centre")), name="scale-1.0")

        # No settings file before: the editor opened at full size and stores 1.
        deadline = time.monotonic() + 15
        while stored_scale(settings_file) is None and time.monotonic() < deadline:
            time.sleep(0.25)
        if stored_scale(settings_file) is None or float(stored_scale(settings_file)) != 1.0:
            raise Failure("scaleFactor after opening is %r, expected 1" % stored_scale(settings_file))
        log("ok: scaleFactor 1 stored on opening")

        # Hovering a knob lays a faint white disc over its whole face.
        kx, ky = centre(LFO_SHAPE_KNOB)
        knob_points = [(kx + dx, ky + dy) for dx, dy in ((-25, 0), (25, 0), (0, 25), (-15, -30), (0, 0))]
        editor.move(kx, ky)
        wait_for(screen, "knob hover disc", lambda p: first_complaint(*(
            expect_colour(editor, p, q, lighten(editor.pixel(rest, *q)), 6, "hovered knob")
            for q in knob_points)), name="hover-knob")

        # The chevron: resting, hovered (white copy), pressed (pulled in).
        vx, vy = V_BUTTON[0], V_BUTTON[1]
        apex_edge, cap_edge, inset_stroke = (vx + 12, vy + 0), (vx + 1, vy + 9), (vx + 3, vy + 7)
        editor.move(*NEUTRAL)
        wait_for(screen, "V button at rest", lambda p: first_complaint(
            expect_colour(editor, p, apex_edge, BEIGE, 40, "chevron apex"),
            expect_colour(editor, p, cap_edge, BEIGE, 40, "chevron end")))
        editor.move(*centre(V_BUTTON))
        wait_for(screen, "V button hover", lambda p: expect_colour(
            editor, p, inset_stroke, lighten(BEIGE), 10, "hovered chevron"), name="hover-v-button")
        screen.xdotool("mousedown", "1")

        def pressed(p):
            for q in (apex_edge, cap_edge):
                if distance(editor.pixel(p, *q), BEIGE) < 60:
                    return "pressed chevron still reaches %s: %s" % (q, editor.pixel(p, *q))
            return expect_colour(editor, p, inset_stroke, BEIGE, 10, "pressed chevron")

        wait_for(screen, "V button pressed inset", pressed, name="pressed-v-button")
        screen.xdotool("mouseup", "1")

        # The click opens the hidden panel over the chevron.
        panel_close = (HIDDEN_PANEL[0] + 186 + 12, HIDDEN_PANEL[1] + 15 + 8)  # its apex
        editor.move(*NEUTRAL)
        wait_for(screen, "hidden panel open", lambda p: first_complaint(
            expect_colour(editor, p, panel_close, BEIGE, 40, "panel close chevron"),
            None if distance(editor.pixel(p, *apex_edge), BEIGE) > 40 else "the chevron still shows"),
            name="panel-open")

        # Hovering a switch covers it with a faint white capsule.
        sx, sy, sw, sh = LFO_SYNC_SWITCH
        switch_gap = (sx + sw // 2, sy + sh // 2)
        base = screen.capture()
        editor.move(*switch_gap)
        wait_for(screen, "switch hover capsule", lambda p: expect_colour(
            editor, p, switch_gap, lighten(editor.pixel(base, *switch_gap)), 6, "hovered switch"),
            name="hover-switch")

        # LFO Sync on: the free-rate knob (LFO Speed 0.2) gives way to the
        # tempo-division knob (1/2, index 6 of 0..16) at the same place.
        def rate_knob_at(expected):
            def check(p):
                angle = editor.pointer_angle(p, LFO_RATE_KNOBS, 30)
                if abs(angle - expected) > 6:
                    return "LFO rate knob points at %d degrees, expected %d" % (angle, expected)
                return None
            return check

        wait_for(screen, "LFO Speed knob shown", rate_knob_at(0.2 * 270 - 135))
        screen.xdotool("click", "1")
        wait_for(screen, "LFO Sync Speed knob shown after the sync switch", rate_knob_at(6 / 16 * 270 - 135),
                 name="lfo-sync-on")

        # Dragging a knob moves its parameter: 100 pixels up is 0.4 of the travel.
        fx, fy = centre(MAIN_FREQUENCY_KNOB)
        editor.move(fx, fy)
        screen.xdotool("mousedown", "1")
        for step in range(1, 11):
            editor.move(fx, fy - 10 * step)
            time.sleep(0.03)
        screen.xdotool("mouseup", "1")
        editor.move(*NEUTRAL)

        def frequency_at(expected):
            def check(p):
                angle = editor.pointer_angle(p, MAIN_FREQUENCY_KNOB, 50)
                if abs(angle - expected) > 8:
                    return "MAIN Frequency points at %d degrees, expected %d" % (angle, expected)
                return None
            return check

        wait_for(screen, "MAIN Frequency dragged to 0.9", frequency_at(0.9 * 270 - 135), name="dragged-knob")

        # A choice knob names its value in a popup while dragged.
        tx, ty = centre(TONE_STAGES_KNOB)
        before = screen.capture()
        editor.move(tx, ty)
        screen.xdotool("mousedown", "1")
        editor.move(tx, ty - 20)
        beside = [(TONE_STAGES_KNOB[0] + TONE_STAGES_KNOB[2] + dx, ty + dy) for dx in range(4, 60, 4) for dy in
                  (-8, -4, 0, 4, 8)] + [(TONE_STAGES_KNOB[0] - dx, ty + dy) for dx in range(4, 60, 4) for dy in
                                        (-8, -4, 0, 4, 8)]

        def popup_shown(p):
            changed = sum(1 for q in beside if distance(editor.pixel(p, *q), editor.pixel(before, *q)) > 40)
            return None if changed >= 6 else "no value popup beside the knob (%d pixels changed)" % changed

        wait_for(screen, "value popup while dragging TONE Stages", popup_shown, name="stages-popup")
        screen.xdotool("mouseup", "1")

        # The logo button opens the overlay; a click on it closes it again.
        editor.move(*NEUTRAL)
        plain = wait_for(screen, "no popup left", lambda p: None)
        field = editor.pixel(plain, *NEUTRAL)
        editor.move(*centre(LOGO_BUTTON))
        screen.xdotool("click", "1")
        wait_for(screen, "overlay veil", lambda p: expect_colour(
            editor, p, NEUTRAL, tuple(c * 0.1 for c in field), 6, "veiled field"), name="overlay")
        editor.move(*NEUTRAL)
        screen.xdotool("click", "1")
        wait_for(screen, "overlay dismissed", lambda p: expect_colour(editor, p, NEUTRAL, field, 6, "field"))

        # Resizing from the corner: the window shrinks to its smallest size
        # (scale 0.5) and keeps its ratio; the scale is written to the file.
        x, y, w, h = app.geometry()
        editor.move(BASE_WIDTH - 6, BASE_HEIGHT - 6)
        screen.xdotool("mousedown", "1")
        for step in range(1, 13):
            editor.move(BASE_WIDTH - 6 - 60 * step, BASE_HEIGHT - 6 - 25 * step)
            time.sleep(0.05)
        screen.xdotool("mouseup", "1")

        deadline = time.monotonic() + PROBE_TIMEOUT
        while app.geometry()[2] == w and time.monotonic() < deadline:
            time.sleep(0.2)
        editor.update()
        if editor.width != BASE_WIDTH // 2:
            raise Failure("after the corner drag the editor is %d wide, expected 512" % editor.width)
        log("ok: corner drag to %dx%d" % (editor.width, editor.height))

        editor.move(*NEUTRAL)
        wait_for(screen, "editor at scale 0.5 with its meter", lambda p: first_complaint(
            expect_colour(editor, p, (LFO_METER[0] + 7.5, LFO_METER[1] + 1.5), BEIGE, 30, "meter ring"),
            expect_colour(editor, p, meter_centre, DARK_GREY, 20, "meter centre")), name="scale-0.5")

        deadline = time.monotonic() + 15
        while stored_scale(settings_file) != "0.5" and time.monotonic() < deadline:
            time.sleep(0.25)
        if stored_scale(settings_file) != "0.5":
            raise Failure("scaleFactor after the resize is %r, expected 0.5" % stored_scale(settings_file))
        log("ok: scaleFactor 0.5 written after the resize")

        app.close()
        log("ok: closed from the window's close button")
    finally:
        if app is not None:
            app.kill()
        screen.close()


def second_run(binary, work, home, run_as):
    screen = Screen(work)
    app = None
    try:
        app = Standalone(binary, screen, home, run_as)
        editor = Editor(app, BASE_WIDTH // 2)
        editor.move(*NEUTRAL)
        wait_for(screen, "reopened at scale 0.5", lambda p: expect_colour(
            editor, p, (LFO_METER[0] + 7, LFO_METER[1] + 7), DARK_GREY, 20, "meter centre"),
            name="reopened-0.5")
        app.close()
    finally:
        if app is not None:
            app.kill()
        screen.close()


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    binary, work = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])

    # Stop cleanly on the wrapper's time-out, closing what this script started.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("timed out"))

    for tool in ("Xvfb", "xdotool", "import", "convert"):
        if shutil.which(tool) is None:
            sys.exit("missing tool: %s (scripts/deps.sh installs it)" % tool)
    if not os.access(binary, os.X_OK):
        sys.exit("no Standalone at %s" % binary)

    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    private = tempfile.mkdtemp(prefix="pelmora-e2e-")
    try:
        run(binary, work, private)
    finally:
        shutil.rmtree(private, ignore_errors=True)


def run(binary, work, private):
    os.chmod(private, 0o755)
    home = os.path.join(private, "home")
    os.makedirs(home)

    run_as = None
    if os.geteuid() == 0:
        run_as = pwd.getpwnam("nobody")
        os.chown(home, run_as.pw_uid, run_as.pw_gid)
        copy = os.path.join(private, os.path.basename(binary))
        shutil.copy2(binary, copy)
        os.chmod(copy, 0o755)
        binary = copy

    settings_file = os.path.join(home, ".Pelmora", "Pelmora.nubraksettings")

    # A copy in the all-users place, if one exists, is read for a key that the
    # user's file lacks; pin the starting scale so the test does not depend on it.
    if os.path.exists("/var/.Pelmora/Pelmora.nubraksettings"):
        os.makedirs(os.path.dirname(settings_file))
        with open(settings_file, "w") as f:
            f.write('<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n'
                    '  <VALUE name="scaleFactor" val="1.0"/>\n</PROPERTIES>\n')
        if run_as is not None:
            for path in (os.path.dirname(settings_file), settings_file):
                os.chown(path, run_as.pw_uid, run_as.pw_gid)

    try:
        first_run(binary, work, home, run_as, settings_file)
        second_run(binary, work, home, run_as)
    except Failure as failure:
        log("FAILED: %s" % failure)
        log("screenshots and logs: %s" % work)
        sys.exit(1)
    log("all editor checks passed in a real window")


if __name__ == "__main__":
    main()
