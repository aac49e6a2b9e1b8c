#!/usr/bin/env python3
"""Writes the seed inputs of the TWAIN and SANE container fuzz targets into corpus/NAME/.
Run again after changing an input layout; the files are committed."""
import os
import struct

here = os.path.dirname(os.path.abspath(__file__))


def write(target, name, data):
    folder = os.path.join(here, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(bytes(data))


def u16(v): return struct.pack("<H", v & 0xFFFF)
def u32(v): return struct.pack("<I", v & 0xFFFFFFFF)
def fix(v): return u32(int(round(v * 65536)) if v >= 0 else (int(v) & 0xFFFF) | (int(round((v - int(v)) * 65536)) & 0xFFFF) << 16)


TWTY_UINT16, TWTY_BOOL, TWTY_FIX32 = 4, 6, 7
ONE, ENUM, ARRAY, RANGE, UNKNOWN, NOCONTAINER, FAIL = 0, 1, 2, 3, 4, 5, 6


def one(item_type, slot): return u16(item_type) + u32(slot)
def enum(item_type, items, cur, size): return u16(item_type) + u32(len(items)) + u32(cur) + u32(0) + b"".join(i.to_bytes(size, "little") for i in items)
def array(item_type, items, size): return u16(item_type) + u32(len(items)) + b"".join(i.to_bytes(size, "little") for i in items)
def rng(item_type, lo, hi, step, cur): return u16(item_type) + u32(lo) + u32(hi) + u32(step) + u32(0) + u32(cur)


# twain_capabilities: the source's answers in turn.
def answers(*items):
    return b"".join(bytes([kind, len(body)]) + body for kind, body in items)


res = 300 << 16
write("twain_capabilities", "one_values", answers(*[(ONE, one(TWTY_FIX32, res))] * 60))
write("twain_capabilities", "uint16_enumerations", answers(*[(ENUM, enum(TWTY_UINT16, [0, 1, 2], 1, 2))] * 60))
write("twain_capabilities", "fix32_ranges", answers(*[(RANGE, rng(TWTY_FIX32, 75 << 16, 1200 << 16, 1 << 16, res))] * 60))
write("twain_capabilities", "arrays", answers(*[(ARRAY, array(TWTY_FIX32, [res, 600 << 16], 4))] * 60))
write("twain_capabilities", "failures_and_odd_shapes", answers(
    (FAIL, b""), (NOCONTAINER, b""), (UNKNOWN, one(TWTY_UINT16, 1)), (ENUM, enum(TWTY_UINT16, [0, 1], 7, 2)),
    (ENUM, enum(TWTY_UINT16, [0, 1, 2], 1, 2)[:-2]), (ONE, one(TWTY_BOOL, 1)[:5]), (ARRAY, u16(34) + u32(1) + b"\0" * 34),
    (ONE, one(TWTY_FIX32, 0xFFFF0000)), (ONE, one(TWTY_UINT16, 2)), *[(ENUM, enum(TWTY_UINT16, [], 0, 2))] * 40))


# dsm_capabilities: requests to the source.
SET, RESET, GET, GETCURRENT, GETDEFAULT, QUERY, LAYOUT, CUSTOM = range(8)
CAPS = ["CAP_XFERCOUNT", "ICAP_XFERMECH", "ICAP_PIXELTYPE", "ICAP_BITDEPTH", "ICAP_XRESOLUTION", "ICAP_YRESOLUTION",
        "ICAP_UNITS", "ICAP_PIXELFLAVOR", "ICAP_SUPPORTEDSIZES", "CAP_FEEDERENABLED", "CAP_DUPLEXENABLED", "CAP_DUPLEX"]


def req(msg, cap, con, body): return bytes([msg, cap, con, len(body)]) + body


write("dsm_capabilities", "get_every_capability", b"".join(req(GET, i, 0, b"") for i in range(32)))
write("dsm_capabilities", "set_one_values", b"".join([
    req(SET, 2, ONE, one(TWTY_UINT16, 0)), req(SET, 3, ONE, one(TWTY_UINT16, 1)), req(SET, 4, ONE, one(TWTY_FIX32, 600 << 16)),
    req(SET, 9, ONE, one(TWTY_BOOL, 1)), req(SET, 10, ONE, one(TWTY_BOOL, 1)), req(SET, 8, ONE, one(TWTY_UINT16, 1)),
    req(GETCURRENT, 2, 0, b""), req(GETDEFAULT, 4, 0, b""), req(QUERY, 4, 0, b""), req(RESET, 4, 0, b"")]))
write("dsm_capabilities", "set_enumerations_and_ranges", b"".join([
    req(SET, 2, ENUM, enum(TWTY_UINT16, [0, 1, 2], 2, 2)), req(SET, 4, RANGE, rng(TWTY_FIX32, 0, 0, 0, 150 << 16)),
    req(SET, 2, ENUM, enum(TWTY_UINT16, [0, 1, 2], 9, 2)), req(SET, 4, ENUM, enum(TWTY_FIX32, [1] * 4, 3, 4)[:-3]),
    req(SET, 0, ONE, one(TWTY_UINT16, 0xFFFF)), req(SET, 255, ONE, one(TWTY_UINT16, 0)) ]))
write("dsm_capabilities", "layout_and_custom_data", b"".join([
    req(LAYOUT, 0, 0, fix(0.5) + fix(0.5) + fix(4.0) + fix(5.0)),
    req(CUSTOM, 0, 0, b"pagimo-sane-settings 1\nresolution\ti\t150\nmode\ts\t47726179\n"),
    req(CUSTOM, 0, 0, b"pagimo-sane-settings 1\npreview\tb\t1\nbrightness\ti\t7,8\n")]))


# sane_device: the device, the harness's choices, the page.
def option(name, vtype, unit, size, cap, constraint, value):
    return bytes([name, vtype, unit]) + u32(size) + u32(cap) + constraint + bytes([len(value)]) + value


def words(ws): return bytes([2, len(ws)]) + b"".join(u32(w) for w in ws)
def texts(ts): return bytes([3, len(ts)]) + b"".join(bytes([len(t)]) + t for t in ts)
def range_(lo, hi, q): return bytes([1]) + u32(lo) + u32(hi) + u32(q)


mm = lambda v: int(v * 65536)
options = [
    option(3, 3, 0, 32, 5, texts([b"Color", b"Gray", b"Lineart"]), b"Color\0"),
    option(0, 1, 4, 4, 5, words([75, 150, 300, 600]), u32(300)),
    option(5, 3, 0, 32, 5, texts([b"Flatbed", b"ADF", b"ADF Duplex"]), b"ADF\0"),
    option(4, 1, 2, 4, 5, words([1, 8, 16]), u32(8)),
    option(6, 2, 3, 4, 5, range_(0, mm(215.9), 0), u32(0)),
    option(7, 2, 3, 4, 5, range_(0, mm(297), 0), u32(0)),
    option(8, 2, 3, 4, 5, range_(0, mm(215.9), 0), u32(mm(215.9))),
    option(9, 2, 3, 4, 5, range_(0, mm(297), 65536), u32(mm(297))),
    option(10, 1, 0, 4, 5, range_(-100, 100, 1), u32(0)),
    option(13, 0, 0, 4, 5, b"\0", u32(0)),
]
device = bytes([len(options)]) + b"".join(options) + bytes([2, 0, 0x04])


def page(fmt, bpl, ppl, lines, depth, data_steps, native):
    choices = bytes([0]) + u32(300 << 16) + bytes([3, 4]) + b"Gray" + bytes([13, 1, 1, 8, 1, 2, 4]) + u32(600)
    choices += bytes([0, native]) + u16(64)
    choices = choices.ljust(32, b"\0")[:32]
    params = bytes([fmt, 1]) + u32(bpl) + u32(ppl) + u32(lines) + u32(depth)
    return device + choices + bytes([0]) + params + data_steps


step = lambda n: bytes([n]) + b"\x55" * (n * 64)
write("sane_device", "grey_strips", page(0, 64, 64, 8, 8, step(4) + step(4) + b"\0", 0))
write("sane_device", "colour_native", page(1, 192, 64, 4, 8, step(12) + b"\0", 1))
write("sane_device", "lineart_unknown_length", page(0, 8, 64, -1, 1, step(1) + step(1) + b"\0", 0))
write("sane_device", "three_pass", page(2, 64, 64, 2, 8, step(2) + b"\0" + bytes([0, 3, 1]) + u32(64) + u32(64) + u32(2) + u32(8) + step(2) + b"\0", 0))
write("sane_device", "odd_parameters", page(1, 7, 0x7FFFFFFF, 0x7FFFFFFF, 16, step(1), 0))


# option_descriptor: a descriptor's body as the driver host sends it, then a value read back.
def text(t): return u32(len(t)) + t
def descriptor(name, vtype, size, cap, constraint, value):
    return text(name) + text(name.title()) + text(b"") + u32(vtype) + u32(0) + u32(size) + u32(cap) + constraint + \
        u32(len(value)) + value


ranged = lambda lo, hi, q: u32(1) + u32(lo) + u32(hi) + u32(q)
listed = lambda ws: u32(2) + u32(len(ws)) + b"".join(u32(w) for w in ws)
chosen = lambda ts: u32(3) + u32(len(ts)) + b"".join(text(t) for t in ts)
write("option_descriptor", "int_range", descriptor(b"brightness", 1, 4, 5, ranged(-100, 100, 2), u32(4)))
write("option_descriptor", "int_off_step", descriptor(b"brightness", 1, 4, 5, ranged(-100, 100, 3), u32(4)))
write("option_descriptor", "fixed_array_list", descriptor(b"gamma", 2, 8, 5, listed([65536, 131072]), u32(65536) * 2))
write("option_descriptor", "string_list", descriptor(b"mode", 3, 8, 5, chosen([b"Color", b"Gray"]), b"Gray\0\0\0\0"))
write("option_descriptor", "string_unended", descriptor(b"mode", 3, 4, 5, chosen([b"Gray"]), b"Gray"))
write("option_descriptor", "choice_too_long", descriptor(b"mode", 3, 4, 5, chosen([b"Lineart"]), b"\0" * 4))
write("option_descriptor", "bool_two_words", descriptor(b"preview", 0, 8, 5, u32(0), u32(1) * 2))
write("option_descriptor", "range_upside_down", descriptor(b"tl-x", 2, 4, 5, ranged(10, 0, 0), u32(0)))
write("option_descriptor", "button_with_list", descriptor(b"calibrate", 4, 0, 1, listed([1]), b""))
write("option_descriptor", "truncated", descriptor(b"mode", 3, 8, 5, chosen([b"Color", b"Gray"]), b"")[:30])
