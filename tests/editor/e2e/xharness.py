"""What the editor's real-window test stands on: a private Xvfb display,
the Pelmora Standalone on it, xdotool for the mouse, and ImageMagick
screenshots read back as pixels in the editor's own coordinates."""

import math
import os
import subprocess
import time
import xml.etree.ElementTree as ElementTree

POINTER_GREY = (0xDC, 0xDC, 0xDC)
BASE_WIDTH, BASE_HEIGHT = 1024, 432
PROBE_TIMEOUT = 10.0


class Failure(Exception):
    pass


def log(message):
    print(message, flush=True)


def centre(rect):
    x, y, w, h = rect
    return (x + w / 2.0, y + h / 2.0)


def lighten(colour, alpha=0.2):
    """A colour with white laid over it at the given opacity."""
    return tuple(c + (255 - c) * alpha for c in colour)


def distance(a, b):
    return max(abs(x - y) for x, y in zip(a, b))


class Picture:
    """One screenshot of the whole screen, read from a binary PPM."""

    def __init__(self, path):
        with open(path, "rb") as f:
            data = f.read()
        fields = []
        pos = 0
        while len(fields) < 4:
            while data[pos:pos + 1].isspace():
                pos += 1
            if data[pos:pos + 1] == b"#":
                pos = data.index(b"\n", pos)
                continue
            end = pos
            while not data[end:end + 1].isspace():
                end += 1
            fields.append(data[pos:end])
            pos = end
        if fields[0] != b"P6" or int(fields[3]) != 255:
            raise Failure("unexpected screenshot format %r" % fields)
        self.width, self.height = int(fields[1]), int(fields[2])
        self.pixels = data[pos + 1:]

    def at(self, x, y):
        x, y = int(x), int(y)
        if not (0 <= x < self.width and 0 <= y < self.height):
            raise Failure("probe %d,%d lies off the screen" % (x, y))
        i = (y * self.width + x) * 3
        return tuple(self.pixels[i:i + 3])


def stop(process):
    """Ends a child process: politely first, then for good."""
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


class Screen:
    """A private Xvfb display, closed with the object."""

    def __init__(self, work):
        self.work = work
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1600x1000x24",
             "-nolisten", "tcp", "-ac"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL,
            stderr=open(os.path.join(work, "xvfb.log"), "ab"), start_new_session=True)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + 30
        while not number.endswith(b"\n") and time.monotonic() < deadline:
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            number += chunk
        os.close(read_end)
        if not number.strip().isdigit():
            self.close()
            raise Failure("Xvfb did not start")
        self.display = ":" + number.strip().decode()
        self.env = dict(os.environ, DISPLAY=self.display)
        self.shots = 0

    def close(self):
        stop(self.process)

    def xdotool(self, *args, timeout=30):
        result = subprocess.run(["xdotool"] + [str(a) for a in args], env=self.env,
                                capture_output=True, text=True, timeout=timeout)
        if result.returncode != 0:
            raise Failure("xdotool %s failed: %s" % (" ".join(map(str, args)), result.stderr.strip()))
        return result.stdout

    def capture(self, name=None):
        """A screenshot; kept as a PNG when named."""
        self.shots += 1
        ppm = os.path.join(self.work, "capture.ppm")
        subprocess.run(["import", "-display", self.display, "-window", "root", "-depth", "8", "ppm:" + ppm],
                       env=self.env, check=True, capture_output=True, timeout=30)
        if name:
            subprocess.run(["convert", "ppm:" + ppm, os.path.join(self.work, name + ".png")],
                           check=True, capture_output=True, timeout=30)
        return Picture(ppm)


class Standalone:
    """The Standalone app on a screen, run as an unprivileged user when root."""

    def __init__(self, binary, screen, home, run_as):
        self.screen = screen
        env = dict(screen.env, HOME=home)
        command = [binary]
        if run_as is not None:
            command = ["setpriv", "--reuid=%d" % run_as.pw_uid, "--regid=%d" % run_as.pw_gid,
                       "--clear-groups", "--"] + command
        self.log_path = os.path.join(screen.work, "standalone.log")
        self.process = subprocess.Popen(command, env=env, stdout=open(self.log_path, "ab"),
                                        stderr=subprocess.STDOUT, start_new_session=True)
        self.window = self.find_window()

    def find_window(self):
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise Failure("the Standalone exited early with %d" % self.process.returncode)
            try:
                ids = self.screen.xdotool("search", "--sync", "--onlyvisible", "--name", "^Pelmora( - Vellumoro)?$",
                                          timeout=10).split()
            except (Failure, subprocess.TimeoutExpired):
                continue
            if ids:
                return ids[0]
        raise Failure("no Pelmora window appeared")

    def geometry(self):
        fields = dict(line.split("=", 1) for line in
                      self.screen.xdotool("getwindowgeometry", "--shell", self.window).split())
        return int(fields["X"]), int(fields["Y"]), int(fields["WIDTH"]), int(fields["HEIGHT"])

    def close(self):
        """Closes through the window's own close button, as a user would."""
        if self.process.poll() is None:
            x, y, w, _ = self.geometry()
            self.screen.xdotool("mousemove", x + w - 4 - 13, y + 4 + 13, "click", "1")
            try:
                self.process.wait(20)
            except subprocess.TimeoutExpired:
                self.kill()
                raise Failure("the Standalone did not close from its close button")

    def kill(self):
        stop(self.process)


class Editor:
    """Maps canvas coordinates to the screen for an editor at some scale.

    The Standalone puts the editor at the bottom of its window, inside a
    border of equal width at the left, right and bottom; a title bar and,
    without audio input, a notice bar sit above it.
    """

    def __init__(self, app, editor_width):
        self.app = app
        self.screen = app.screen
        x, y, w, h = app.geometry()
        self.border = (w - editor_width) // 2
        if self.border < 0 or self.border > 16:
            raise Failure("window %dx%d cannot hold an editor %d wide" % (w, h, editor_width))
        self.update()

    def update(self):
        x, y, w, h = self.app.geometry()
        self.width = w - 2 * self.border
        self.height = round(self.width * BASE_HEIGHT / BASE_WIDTH)
        self.scale = self.width / BASE_WIDTH
        self.left = x + self.border
        self.top = y + h - self.border - self.height

    def to_screen(self, cx, cy):
        return (self.left + cx * self.scale, self.top + cy * self.scale)

    def pixel(self, picture, cx, cy):
        sx, sy = self.to_screen(cx, cy)
        return picture.at(sx, sy)

    def move(self, cx, cy):
        sx, sy = self.to_screen(cx, cy)
        self.screen.xdotool("mousemove", int(sx), int(sy))

    def pointer_angle(self, picture, knob, radius):
        """The angle, clockwise from straight up, where the knob's pointer lies."""
        cx, cy = centre(knob)
        best, best_angle = None, None
        for degrees in range(-150, 151):
            a = math.radians(degrees)
            p = self.pixel(picture, cx + radius * math.sin(a), cy - radius * math.cos(a))
            d = distance(p, POINTER_GREY)
            if best is None or d < best:
                best, best_angle = d, degrees
        return best_angle


def wait_for(screen, what, check, name=None, timeout=PROBE_TIMEOUT):
    """Captures until check(picture) returns None, or fails with its last complaint."""
    deadline = time.monotonic() + timeout
    while True:
        picture = screen.capture()
        complaint = check(picture)
        if complaint is None:
            if name:
                screen.capture(name)
            log("ok: " + what)
            return picture
        if time.monotonic() > deadline:
            screen.capture("failed-" + (name or "probe"))
            raise Failure("%s: %s" % (what, complaint))
        time.sleep(0.2)


def expect_colour(editor, picture, point, colour, tolerance, label):
    p = editor.pixel(picture, *point)
    if distance(p, colour) > tolerance:
        return "%s at %s is %s, expected about %s" % (label, point, p, tuple(round(c) for c in colour))
    return None


def first_complaint(*complaints):
    return next((c for c in complaints if c is not None), None)


def stored_scale(settings_file):
    try:
        root = ElementTree.parse(settings_file).getroot()
    except (OSError, ElementTree.ParseError):
        return None
    for value in root.iter("VALUE"):
        if value.get("name") == "scaleFactor":
            return value.get("val")
    return None
