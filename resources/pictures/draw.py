#!/usr/bin/env python3
"""Draws the program's pictures (bar, flags, About picture) as PNG files.

Run from this folder; needs only the Python standard library.
"""
import math
import struct
import zlib


def write_png(name, width, height, pixel):
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows.extend(bytes(pixel(x, y)))
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    png = (b"\x89PNG\r\n\x1a\n"
           + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
           + chunk(b"IDAT", zlib.compress(bytes(rows), 9))
           + chunk(b"IEND", b""))
    with open(name, "wb") as f:
        f.write(png)


def mix(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


# The percentage bar: a blue bar lit from above, darker towards its lower edge.
def bar(x, y):
    t = y / 23.0
    light, mid, dark = (176, 208, 255), (48, 110, 226), (18, 52, 150)
    c = mix(light, mid, t / 0.45) if t < 0.45 else mix(mid, dark, (t - 0.45) / 0.55)
    if y == 0:
        c = mix(c, (255, 255, 255), 0.5)
    return c


def ru(x, y):
    if x in (0, 15) or y in (0, 15):
        return (120, 120, 120)
    if y < 6:
        return (255, 255, 255)
    if y < 11:
        return (0, 57, 166)
    return (213, 43, 30)


def ua(x, y):
    if x in (0, 15) or y in (0, 15):
        return (120, 120, 120)
    return (0, 87, 183) if y < 8 else (255, 213, 0)


def en(x, y):
    if x in (0, 15) or y in (0, 15):
        return (120, 120, 120)
    cx, cy = x - 7.5, y - 7.5
    if abs(cx) <= 1.0 or abs(cy) <= 1.0:
        return (200, 16, 46)
    if abs(cx) <= 2.0 or abs(cy) <= 2.0:
        return (255, 255, 255)
    d1, d2 = abs(cx - cy), abs(cx + cy)
    if min(d1, d2) <= 0.8:
        return (200, 16, 46)
    if min(d1, d2) <= 2.0:
        return (255, 255, 255)
    return (1, 33, 105)


# The About picture: a handset on a soft blue background with signal arcs.
def about(x, y):
    sky = mix((232, 240, 255), (150, 180, 235), y / 330.0)
    # signal arcs above the handset
    ax, ay = 150, 70
    r = math.hypot(x - ax, y - ay)
    angle = math.degrees(math.atan2(ay - y, x - ax))
    if 50 < angle < 130:
        for radius in (22, 38, 54):
            if abs(r - radius) < 3:
                return (60, 100, 200)
    # handset body with rounded corners
    left, top, right, bottom, rad = 95, 95, 205, 315, 18
    qx = min(max(x, left + rad), right - rad)
    qy = min(max(y, top + rad), bottom - rad)
    inside = math.hypot(x - qx, y - qy) <= rad
    if inside:
        edge = math.hypot(x - qx, y - qy) > rad - 3 or x < left + 3 or x > right - 3 \
            or y < top + 3 or y > bottom - 3
        if edge:
            return (30, 34, 48)
        # screen
        if 110 <= x <= 190 and 115 <= y <= 200:
            t = (y - 115) / 85.0
            screen = mix((190, 230, 200), (120, 180, 140), t)
            # lines of an address book on the screen
            if 122 <= y <= 195 and (y - 122) % 14 < 3 and 118 <= x <= 118 + 60 - ((y - 122) // 14) * 7:
                return (40, 70, 50)
            return screen
        # keypad: 4 rows of 3 round keys
        for row in range(4):
            for col in range(3):
                kx, ky = 121 + col * 29, 222 + row * 22
                if math.hypot(x - kx, (y - ky) * 1.3) <= 9:
                    return (200, 205, 215) if math.hypot(x - kx, (y - ky) * 1.3) <= 7 else (90, 95, 110)
        return mix((70, 76, 96), (44, 48, 64), (x - left) / (right - left))
    return sky


write_png("progress.png", 256, 24, bar)
write_png("ru.png", 16, 16, ru)
write_png("ua.png", 16, 16, ua)
write_png("en.png", 16, 16, en)
write_png("about.png", 300, 331, about)
