#!/usr/bin/env python3
"""Checks and reports the jalv demo of setup.sh.

Reads the four-channel JACK capture (1-2: the input as played, 3-4: the
plug-in's output, recorded from the same JACK cycles), writes the output
span as a stereo file, prints input and output levels and fails when the
output is not finite, silent, or the input passed through unchanged.
Standard library only: the demo must run on a bare Debian.
"""

import argparse
import array
import math
import operator
import struct
import sys

FLOAT_FORMATS = (3, 0xFFFE)  # IEEE float, extensible (sub-format float)


def wav_chunks(data, path):
    """Yields (tag, offset of the body, size) of each whole chunk header in
    the bytes of a WAV file."""
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError(f"{path}: not a WAV file")
    pos = 12
    while pos + 8 <= len(data):
        size = struct.unpack_from("<I", data, pos + 4)[0]
        yield data[pos:pos + 4], pos + 8, size
        pos += 8 + size + (size & 1)


def read_float_wav(path):
    """Returns (rate, channels, interleaved samples) of a 32-bit float WAV."""
    with open(path, "rb") as f:
        data = f.read()
    fmt, samples = None, None
    for tag, offset, size in wav_chunks(data, path):
        body = data[offset:offset + size]
        if tag == b"fmt ":
            fmt = struct.unpack_from("<HHIIHH", body)
        elif tag == b"data":
            samples = array.array("f")
            samples.frombytes(body[:len(body) - len(body) % 4])
            if sys.byteorder != "little":
                samples.byteswap()
    if fmt is None or samples is None:
        raise ValueError(f"{path}: no fmt or data chunk")
    tag, channels, rate, _, _, bits = fmt
    if tag not in FLOAT_FORMATS or bits != 32:
        raise ValueError(f"{path}: expected 32-bit float samples")
    return rate, channels, samples


def first_sound(samples):
    """Index of the first non-zero sample, or None: where the input starts in
    the capture, since the recorder starts before the transport."""
    return next((i for i, v in enumerate(samples) if v != 0.0), None)


def write_float_wav(path, rate, channels):
    """Writes equally long channel arrays as a 32-bit float WAV."""
    frames = len(channels[0])
    interleaved = array.array("f", bytes(4 * frames * len(channels)))
    for c, channel in enumerate(channels):
        interleaved[c::len(channels)] = channel
    if sys.byteorder != "little":
        interleaved.byteswap()
    payload = interleaved.tobytes()
    block = 4 * len(channels)
    fmt = struct.pack("<HHIIHHH", 3, len(channels), rate, rate * block, block, 32, 0)
    fact = struct.pack("<I", frames)
    riff = 4 + (8 + len(fmt)) + (8 + len(fact)) + (8 + len(payload))
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", riff) + b"WAVE")
        f.write(b"fmt " + struct.pack("<I", len(fmt)) + fmt)
        f.write(b"fact" + struct.pack("<I", len(fact)) + fact)
        f.write(b"data" + struct.pack("<I", len(payload)) + payload)


def db(x):
    return 20.0 * math.log10(x) if x > 0.0 else float("-inf")


def rms(x):
    return math.sqrt(sum(map(operator.mul, x, x)) / len(x)) if len(x) else 0.0


def peak(x):
    return max(map(abs, x)) if len(x) else 0.0


def best_correlation(a, b, max_lag):
    """Largest normalised correlation of b against a delayed by 0..max_lag."""
    best = 0.0
    n = len(a) - max_lag
    for lag in range(max_lag + 1):
        x, y = a[max_lag - lag:max_lag - lag + n], b[max_lag:max_lag + n]
        norm = math.sqrt(sum(map(operator.mul, x, x)) * sum(map(operator.mul, y, y)))
        if norm > 0.0:
            best = max(best, abs(sum(map(operator.mul, x, y))) / norm)
    return best


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--capture", required=True, help="4-channel capture: input L/R, output L/R")
    parser.add_argument("--input", required=True, help="the file that was played")
    parser.add_argument("--output", required=True, help="where to write the stereo output")
    parser.add_argument("--max-correlation", type=float, default=0.99,
                        help="above this the output counts as the input unchanged")
    args = parser.parse_args()

    rate, channels, captured = read_float_wav(args.capture)
    in_rate, in_channels, played = read_float_wav(args.input)
    if channels != 4 or in_channels != 2 or rate != in_rate:
        sys.exit("capture must hold 4 channels and the input 2, at one rate")
    source = [played[0::2], played[1::2]]
    capture = [captured[c::4] for c in range(4)]
    length = len(source[0])

    # The span that matters starts at the first non-zero input sample.
    # jack-play resamples (even at ratio 1), so the input as heard is close to
    # the file but not equal: what the plug-in got is the captured input, and
    # the levels below are of that.
    start = first_sound(capture[0])
    if start is None or start + length > len(capture[0]):
        sys.exit("FAIL: the capture does not hold the whole input")
    heard = [capture[c][start:start + length] for c in (0, 1)]
    output = [capture[c][start:start + length] for c in (2, 3)]
    if abs(db(rms(heard[0])) - db(rms(source[0]))) > 0.5:
        sys.exit("FAIL: the input was not played in full")
    write_float_wav(args.output, rate, output)

    print(f"input : {args.input}")
    print(f"output: {args.output}")
    print(f"{length / rate:.2f} s at {rate} Hz, stereo, 32-bit float")
    print(f"{'':8}{'RMS L':>10}{'RMS R':>10}{'peak L':>10}{'peak R':>10}   (dBFS)")
    for name, x in (("input", heard), ("output", output)):
        values = [db(rms(x[0])), db(rms(x[1])), db(peak(x[0])), db(peak(x[1]))]
        print(f"{name:8}" + "".join(f"{v:10.2f}" for v in values))

    failures = []
    if not all(math.isfinite(v) for channel in output for v in channel):
        failures.append("the output holds non-finite samples")
    else:
        if max(rms(output[0]), rms(output[1])) < 10.0 ** (-60.0 / 20.0):
            failures.append("the output is silent (RMS below -60 dBFS)")
        # Skip the first half second, where the levels fade in; a plug-in that
        # passes the input through (at any gain, with a few samples of latency)
        # correlates at almost 1 with it.
        skip, end = rate // 2, min(length, 5 * rate // 2)
        correlation = max(best_correlation(heard[c][skip:end], output[c][skip:end], 32) for c in (0, 1))
        print(f"largest correlation of output with input (lags 0..32): {correlation:.3f}")
        if correlation > args.max_correlation:
            failures.append(f"the output is the input unchanged (correlation {correlation:.4f})")

    for failure in failures:
        print(f"FAIL: {failure}", file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
