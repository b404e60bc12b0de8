#!/usr/bin/env python3
"""Waits until the jalv demo's JACK capture holds the whole input.

jack-record is still writing the capture (channel 1: the input as played).
This returns once that channel holds the input's full length from its first
non-zero sample, which is what demo_report.py checks; setup.sh then stops the
recorder. It polls until then (the caller bounds it with timeout(1)), and
cheaply: it reads each frame once, and after the start only the file's size,
so as to take little time from the JACK clients on a busy machine.
Standard library only, as demo_report.py.
"""

import argparse
import array
import os
import struct
import sys
import time

from demo_report import first_sound, read_float_wav, wav_chunks


def layout(path):
    """(channels, offset of the first sample) of the capture. jack-record
    writes the header first; it counts no samples until the file is closed."""
    with open(path, "rb") as f:
        head = f.read(4096)
    channels = None
    for tag, offset, _ in wav_chunks(head, path):
        if tag == b"fmt ":
            channels = struct.unpack_from("<HH", head, offset)[1]
        elif tag == b"data" and channels:
            return channels, offset
    raise ValueError(f"{path}: no fmt or data chunk yet")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--capture", required=True, help="the capture being written")
    parser.add_argument("--input", required=True, help="the file being played")
    args = parser.parse_args()

    _, in_channels, played = read_float_wav(args.input)
    length = len(played) // in_channels
    channels, offset, start, scanned = None, 0, None, 0
    while True:
        try:
            if channels is None:
                channels, offset = layout(args.capture)
            frame = 4 * channels
            frames = (os.path.getsize(args.capture) - offset) // frame
            if start is None and frames > scanned:
                with open(args.capture, "rb") as f:
                    f.seek(offset + scanned * frame)
                    written = array.array("f")
                    written.frombytes(f.read((frames - scanned) * frame))
                if sys.byteorder != "little":
                    written.byteswap()
                first = first_sound(written[0::channels])
                if first is not None:
                    start = scanned + first
                scanned = frames
            if start is not None and start + length <= frames:
                return 0
        except (OSError, ValueError, struct.error):
            pass  # not there yet, or its header is not yet whole
        time.sleep(0.1)


if __name__ == "__main__":
    sys.exit(main())
