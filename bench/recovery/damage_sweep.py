#!/usr/bin/env python3
"""The damage sweep: fixture recordings spoilt the ways a hostile but fair user would try,
each scanned by tapirex-cli; every image the scan calls verified is compared with the
fixture's own. A wrong image called verified is the fault this looks for.

    bench/recovery/damage_sweep.py [--cli build/cli/tapirex-cli] [--first 0] [--last 1199]
                                   [--kinds inverted,burst,silence,cut,repeat] [--jobs 6]
                                   [--rule NAME=VALUE ...] [--rules]

Each seed picks a fixture, a kind of damage and its places, so a seed names one damaged
recording for good. Inverted turns 1 to 8 samples upside down at 1, 3, 10 or 40 places (a
click); burst fills 10 to 1000 samples with noise; silence sets 4 to 5000 samples to the
centre at 1 to 4 places; cut ends the recording early; repeat plays 3 to 500 samples twice.
Prints one line per recording whose scan said verified for a wrong image or block (a block
is the tape's own even where the rest of its program failed), then a summary;
exits 1 if there was any. Keeps the recordings of those under --keep (default /tmp).
`--rule` sets a tolerance of the scan for the run (any number of times), `--rules` lists
them; both go to tapirex-cli scan.
"""

import argparse
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile
import wave
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "..", "..", "tests", "fixtures")
# Recording, then the images it holds.
TAPES = [
    ("hello_u8_22k.wav", ["hello.mzf"]),
    ("hello_noisy.wav", ["hello.mzf"]),
    ("hello_inverted.wav", ["hello.mzf"]),
    ("hello_s16_44k_stereo.wav", ["hello.mzf"]),
    ("two_programs.wav", ["basic.mzf", "zeros.mzf"]),
    ("mzf2wav/conv_clean_44k_s16.wav", ["mzf2wav/screen_demo.mzf"]),
    ("mzf2wav/conv_noisy_snr11.wav", ["mzf2wav/screen_demo.mzf"]),
    ("mzf2wav/fast_clean_22k_u8.wav", ["mzf2wav/screen_demo.mzf"]),
    ("thirdparty/ram-check.wav", ["thirdparty/ram-check.mzt"]),
    ("thirdparty/sd_bas_mz2000.wav", ["thirdparty/sd_bas_mz2000.mzt"]),
]


def read_tape(name):
    with wave.open(os.path.join(FIXTURES, name), "rb") as w:
        return w.getparams(), bytearray(w.readframes(w.getnframes()))


def spoil(seed, kinds):
    """The damaged recording of `seed`: its parameters, frames, fixture and description."""
    rnd = random.Random(seed)
    name, images = TAPES[seed % len(TAPES)]
    params, frames = read_tape(name)
    width = params.sampwidth * params.nchannels
    n = params.nframes
    kind = rnd.choice(kinds)

    def get(i):
        if params.sampwidth == 1:
            return frames[i * width] - 128
        return int.from_bytes(frames[i * width:i * width + 2], "little", signed=True)

    def put(i, v):
        if params.sampwidth == 1:
            frames[i * width:(i + 1) * width] = bytes([max(0, min(255, v + 128))]) * params.nchannels
        else:
            v = max(-32768, min(32767, v))
            frames[i * width:(i + 1) * width] = v.to_bytes(2, "little", signed=True) * params.nchannels

    places = []
    if kind == "inverted":
        for _ in range(rnd.choice([1, 3, 10, 40])):
            at, length = rnd.randrange(n), rnd.randint(1, 8)
            for i in range(at, min(n, at + length)):
                put(i, -get(i) - (1 if params.sampwidth == 1 else 0))
            places.append((at, length))
    elif kind == "burst":
        at, length = rnd.randrange(n), rnd.choice([10, 100, 1000])
        full = 127 if params.sampwidth == 1 else 20000
        for i in range(at, min(n, at + length)):
            put(i, rnd.randint(-full, full))
        places.append((at, length))
    elif kind == "silence":
        for _ in range(rnd.randint(1, 4)):
            at, length = rnd.randrange(n), rnd.choice([4, 16, 50, 200, 366, 1000, 5000])
            for i in range(at, min(n, at + length)):
                put(i, 0)
            places.append((at, length))
    elif kind == "cut":
        at = rnd.randrange(n // 4, n)
        frames = frames[:at * width]
        places.append((at, n - at))
    elif kind == "repeat":
        at, length = rnd.randrange(n), rnd.choice([3, 11, 40, 500])
        if at > length:
            frames = frames[:at * width] + frames[(at - length) * width:at * width] + frames[at * width:]
        places.append((at, length))
    return params, bytes(frames), name, images, f"{kind} {places}"


def run(seed, cli, kinds, keep, rules):
    params, frames, name, images, description = spoil(seed, kinds)
    expected = [open(os.path.join(FIXTURES, image), "rb").read() for image in images]
    folder = tempfile.mkdtemp(prefix="tapirex-damage-")
    try:
        recording = os.path.join(folder, "damaged.wav")
        with wave.open(recording, "wb") as w:
            w.setparams(params)
            w.writeframes(frames)
        scan = subprocess.run([cli, "scan", *rules, "--json", "-o", os.path.join(folder, "out"), recording],
                              capture_output=True)
        report = json.loads(scan.stdout)
        wrong = []
        for program in report["recordings"][0]["programs"]:
            if not program["file"]:
                continue
            data = open(program["file"], "rb").read()
            if program["verified"] and data not in expected:
                wrong.append(program["name"])
            # A block called verified is the tape's own even where the rest of its program
            # failed: the header is the image's first 128 bytes, the body the rest.
            for block, part, of in (("header", data[:128], lambda image: image[:128]),
                                    ("body", data[128:], lambda image: image[128:])):
                if (program[block]["status"] in ("verified", "repaired")
                        and part not in [of(image) for image in expected]):
                    wrong.append(f"{program['name']} ({block})")
        if wrong:
            kept = os.path.join(keep, f"damage-{seed}.wav")
            shutil.copyfile(recording, kept)
            return f"{seed} {name} {description}: verified but wrong: {wrong} (kept as {kept})"
        return None
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cli", default=os.path.join(HERE, "..", "..", "build", "cli", "tapirex-cli"))
    parser.add_argument("--first", type=int, default=0)
    parser.add_argument("--last", type=int, default=1199)
    parser.add_argument("--kinds", default="inverted,burst,silence,cut,repeat")
    parser.add_argument("--jobs", type=int, default=6)
    parser.add_argument("--keep", default=tempfile.gettempdir())
    parser.add_argument("--rule", action="append", default=[], metavar="NAME=VALUE")
    parser.add_argument("--rules", action="store_true")
    args = parser.parse_args()
    if args.rules:
        return subprocess.run([args.cli, "scan", "--rules"]).returncode
    rules = [option for rule in args.rule for option in ("--rule", rule)]
    if rules:
        # A wrong rule is refused before any recording is spoilt.
        check = subprocess.run([args.cli, "scan", *rules, "--rules"], capture_output=True, text=True)
        if check.returncode != 0:
            sys.stderr.write(check.stderr)
            return 2
        print("rules set: " + " ".join(args.rule))
    kinds = args.kinds.split(",")
    seeds = range(args.first, args.last + 1)
    with ThreadPoolExecutor(args.jobs) as pool:
        faults = [line for line in pool.map(lambda s: run(s, args.cli, kinds, args.keep, rules), seeds) if line]
    for line in faults:
        print(line)
    print(f"{len(seeds)} damaged recordings, {len(faults)} with a wrong image called verified")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
