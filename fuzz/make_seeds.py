#!/usr/bin/env python3
"""Writes the small seed inputs of the decoder, conditioning and recovery harnesses into corpus/.

Decoder seeds are short, clean tape blocks (leader, tape mark, a few bytes and their
checksum) behind the harness's 24-byte settings block, so that the fuzzer starts from
inputs that reach bit decoding and the output stage instead of having to find a leader.
"""
import pathlib
import struct

LOW, HIGH = 60, 200
HERE = pathlib.Path(__file__).resolve().parent


def pulses(count, low, high):
    return ([LOW] * low + [HIGH] * high) * count


def short(count=1):
    return pulses(count, 3, 3)


def long(count=1):
    return pulses(count, 6, 6)


def byte(value):
    out = long()
    for bit in range(7, -1, -1):
        out += long() if value >> bit & 1 else short()
    return out


def block(data, header, trailer):
    mark = 40 if header else 20
    out = short(60) + long(mark) + short(mark) + long()
    ones = sum(bin(b).count("1") for b in data)
    for b in list(data) + [ones >> 8 & 0xFF, ones & 0xFF]:
        out += byte(b)
    return out + trailer


def decoder_seed(samples, flags=0, yield_script=bytes(8), threshold=120):
    ratio_150 = 40  # the harness writes "1." + (10 + byte % 90)
    settings = struct.pack("<BBBIII", flags, threshold, ratio_150, 0, len(samples), 0)
    settings += bytes([0]) + yield_script
    assert len(settings) == 24
    return settings + bytes(samples)


def main():
    header = bytes([0x01]) + b"HELLO\r" + bytes(9)
    decoder = {
        "info_clean.bin": decoder_seed(block(header, True, long() + short(20))),
        # The trailing short pulse fails a start bit: the run ends in the closing stage.
        "info_start_bit_fails.bin": decoder_seed(block(header, True, short(20))),
        "info_inverted.bin": decoder_seed(
            [255 - s for s in block(header, True, long() + short(20))], flags=0x01),
        # Body pass (flags bits 2-3 = 1) in MZT mode after a verified header (bit 7), with a
        # yield script that smooths, amplifies, shortens and empties the recording.
        "body_mzt_reentrant.bin": decoder_seed(
            block(bytes(range(16)), False, long() + short(20)), flags=0x80 | 0x04 | 0x02,
            yield_script=bytes([0, 4, 5, 0, 13, 6, 0, 7])),
    }
    ramp = bytes(i % 256 for i in range(300))
    conditioning = {
        "selection.bin": struct.pack("<ffff", 5.0, 100.0, 0.5, 150.0) + bytes([0x03]) + ramp,
        "all_data.bin": struct.pack("<ffff", 0.0, 0.0, 0.0, 50.0) + bytes([0x02]) + ramp,
        "before_first_load.bin": struct.pack("<ffff", 0.0, 20.0, 0.0, 200.0) + bytes([0x07]),
    }
    # The recovery harness takes one byte choosing the rate (0: 22050/s), then samples.
    recovery = {name: bytes([0]) + seed[24:] for name, seed in decoder.items()
                if name != "body_mzt_reentrant.bin"}
    for folder, seeds in (("decoder", decoder), ("conditioning", conditioning), ("recovery", recovery)):
        target = HERE / "corpus" / folder
        target.mkdir(parents=True, exist_ok=True)
        for name, content in seeds.items():
            (target / name).write_bytes(content)


if __name__ == "__main__":
    main()
