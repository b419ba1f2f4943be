#!/usr/bin/env python3
"""Writes the application's own vector animations (JSON) into resources/animations.

Run by hand when an animation changes; the JSON files are committed.
"""
import json
import math
import os

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "resources", "animations")


def rgb(hex_colour):
    h = hex_colour.lstrip("#")
    return [int(h[i:i + 2], 16) / 255 for i in (0, 2, 4)] + [1]


EASE = {"i": {"x": [0.42], "y": [1]}, "o": {"x": [0.58], "y": [0]}}


def animated(frames):
    """[(t, value), ...] as keyframes (value lists), eased in and out."""
    keys = []
    for n, (t, v) in enumerate(frames):
        key = {"t": t, "s": v}
        if n + 1 < len(frames):
            key["e"] = frames[n + 1][1]
            key.update(EASE)
        keys.append(key)
    return {"a": 1, "k": keys}


def static(v):
    return {"a": 0, "k": v}


def transform(position, scale=None, opacity=None, rotation=None, anchor=(0, 0)):
    return {
        "o": opacity or static(100),
        "r": rotation or static(0),
        "p": static(list(position) + [0]) if not isinstance(position, dict) else position,
        "a": static(list(anchor) + [0]),
        "s": scale or static([100, 100, 100]),
    }


def group(*items):
    tr = {"ty": "tr", "p": static([0, 0]), "a": static([0, 0]), "s": static([100, 100]), "r": static(0),
          "o": static(100)}
    return {"ty": "gr", "it": list(items) + [tr]}


def ellipse(size):
    return {"ty": "el", "d": 1, "p": static([0, 0]), "s": static([size, size])}


def rect(w, h, radius=0):
    return {"ty": "rc", "d": 1, "p": static([0, 0]), "s": static([w, h]), "r": static(radius)}


def fill(colour, opacity=100):
    return {"ty": "fl", "c": static(rgb(colour)), "o": static(opacity), "r": 1}


def gradient_fill(stops, start, end):
    # stops: [(offset, "#RRGGBB", alpha)]
    colours = []
    alphas = []
    for offset, colour, alpha in stops:
        colours += [offset] + rgb(colour)[:3]
        alphas += [offset, alpha]
    return {"ty": "gf", "o": static(100), "r": 1, "t": 1, "s": static(start), "e": static(end),
            "g": {"p": len(stops), "k": static(colours + alphas)}}


def layer(index, name, ks, shapes, frames):
    return {"ddd": 0, "ind": index, "ty": 4, "nm": name, "sr": 1, "ks": ks, "ao": 0, "shapes": shapes,
            "ip": 0, "op": frames, "st": 0, "bm": 0}


def animation(name, w, h, frames, layers):
    return {"v": "5.5.2", "fr": 30, "ip": 0, "op": frames, "w": w, "h": h, "nm": name, "ddd": 0, "assets": [],
            "layers": layers}


PLUM, ORCHID, PINK = "#5B2A86", "#C86FD0", "#FF8FB1"


def ask_loading():
    # Three dots that swell and fade in turn.
    frames = 36
    layers = []
    for n, colour in enumerate([PLUM, ORCHID, PINK]):
        d = n * 6
        scale = animated([(0, [60, 60, 100]), (6 + d, [60, 60, 100]), (12 + d, [100, 100, 100]),
                          (18 + d, [60, 60, 100]), (frames, [60, 60, 100])])
        opacity = animated([(0, [40]), (6 + d, [40]), (12 + d, [100]), (18 + d, [40]), (frames, [40])])
        layers.append(layer(n + 1, f"dot{n + 1}", transform((20 + 30 * n, 50), scale, opacity),
                            [group(ellipse(18), fill(colour))], frames))
    return animation("ask_loading", 100, 100, frames, layers)


def shimmer():
    # A light band sweeping left to right over a transparent ground.
    frames = 45
    band = group(rect(120, 400), gradient_fill([(0, "#FFFFFF", 0), (0.5, "#FFFFFF", 0.7), (1, "#FFFFFF", 0)],
                                               [-60, 0], [60, 0]))
    position = animated([(0, [-80, 100, 0]), (frames, [480, 100, 0])])
    ks = transform(position, rotation=static(15))
    return animation("shimmer", 400, 200, frames, [layer(1, "band", ks, [band], frames)])


def rotating_dots():
    # Eight dots on a ring, fading around it, the ring turning once.
    frames = 30
    items = []
    for n in range(8):
        angle = 2 * math.pi * n / 8
        dot = group(ellipse(12), fill(PLUM, 30 + 70 * n / 7))
        dot["it"][-1]["p"] = static([round(30 * math.cos(angle), 3), round(30 * math.sin(angle), 3)])
        items.append(dot)
    ks = transform((50, 50), rotation=animated([(0, [0]), (frames, [360])]))
    for key in ks["r"]["k"]:
        key.pop("i", None), key.pop("o", None)
    ks["r"]["k"][0].update({"i": {"x": [1], "y": [1]}, "o": {"x": [0], "y": [0]}})  # linear
    return animation("rotating_dots", 100, 100, frames, [layer(1, "ring", ks, items, frames)])


def wave():
    # Five bars rising and falling one after another.
    frames = 40
    layers = []
    for n in range(5):
        d = n * 4
        scale = animated([(0, [100, 30, 100]), (8 + d, [100, 100, 100]), (16 + d, [100, 30, 100]),
                          (frames, [100, 30, 100])])
        layers.append(layer(n + 1, f"bar{n + 1}", transform((14 + 18 * n, 50), scale),
                            [group(rect(10, 60, 5), fill(PLUM if n % 2 == 0 else ORCHID))], frames))
    return animation("wave", 100, 100, frames, layers)


def main():
    os.makedirs(OUT, exist_ok=True)
    for make in (ask_loading, shimmer, rotating_dots, wave):
        data = make()
        with open(os.path.join(OUT, data["nm"] + ".json"), "w") as f:
            json.dump(data, f, separators=(",", ":"))
            f.write("\n")
    print("4 animations")


if __name__ == "__main__":
    main()
