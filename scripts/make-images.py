#!/usr/bin/env python3
"""Writes the application's own image artwork (SVG) into resources/images.

Run by hand when the artwork changes; the SVG files are committed. Line icons
are drawn black on a 24-unit grid so views can tint them; logos, platform
marks, placeholders and illustrations carry their own colours.

It also writes the artwork of the test desktop: the icons of the simulated
applications (tests/fixtures/desktop/icons) and the operation icons the local
stack serves for the highlighter (tests/fixtures/zidozeriv).
"""
import json
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "resources", "images")

PLUM = "#5B2A86"
ORCHID = "#C86FD0"
PINK = "#FF8FB1"
INK = "#16171B"


def line_icon(body, width=1.75):
    return (
        '<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="none" '
        f'stroke="#000" stroke-width="{width}" stroke-linecap="round" stroke-linejoin="round">{body}</svg>'
    )


def canvas(w, h, body):
    return f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" viewBox="0 0 {w} {h}">{body}</svg>'


def gradient(gid, stops, x2="1", y2="1"):
    s = "".join(f'<stop offset="{o}" stop-color="{c}"/>' for o, c in stops)
    return f'<defs><linearGradient id="{gid}" x1="0" y1="0" x2="{x2}" y2="{y2}">{s}</linearGradient></defs>'


def mark(letters, fill, fg="#FFFFFF", size=64, radius=14, shape="rect"):
    """A coloured badge with one or two letters: platform and brand marks."""
    bg = (
        f'<circle cx="{size/2}" cy="{size/2}" r="{size/2}" fill="{fill}"/>'
        if shape == "circle"
        else f'<rect width="{size}" height="{size}" rx="{radius}" fill="{fill}"/>'
    )
    font = size * (0.5 if len(letters) == 1 else 0.38)
    text = (
        f'<text x="{size/2}" y="{size/2}" dy="0.35em" text-anchor="middle" font-family="Inter, DejaVu Sans, sans-serif" '
        f'font-weight="700" font-size="{font}" fill="{fg}">{letters}</text>'
    )
    return canvas(size, size, bg + text)


def velmora_logo(fill, size=64):
    # A "V" of two strokes under a dot: the product's mark.
    return canvas(
        size,
        size,
        f'<path d="M14 18 L32 50 L50 18" fill="none" stroke="{fill}" stroke-width="8" stroke-linecap="round" '
        f'stroke-linejoin="round"/><circle cx="32" cy="12" r="5" fill="{fill}"/>',
    )


def placeholder(letters, c1, c2):
    # A wide picture standing for a meeting platform's screen.
    body = gradient("g", [(0, c1), (1, c2)])
    body += '<rect width="320" height="180" rx="12" fill="url(#g)"/>'
    body += '<rect x="24" y="24" width="120" height="72" rx="8" fill="#FFFFFF" fill-opacity="0.25"/>'
    body += '<rect x="176" y="24" width="120" height="72" rx="8" fill="#FFFFFF" fill-opacity="0.25"/>'
    body += '<circle cx="160" cy="136" r="22" fill="#FFFFFF" fill-opacity="0.9"/>'
    body += (
        f'<text x="160" y="136" dy="0.35em" text-anchor="middle" font-family="Inter, DejaVu Sans, sans-serif" '
        f'font-weight="700" font-size="18" fill="{c1}">{letters}</text>'
    )
    return canvas(320, 180, body)


def illustration(glyph_body, c1, c2, w=240, h=160):
    # A soft gradient card with a line icon in the middle: empty states and tutorials.
    body = gradient("g", [(0, c1), (1, c2)])
    body += f'<rect width="{w}" height="{h}" rx="16" fill="url(#g)"/>'
    s = 3.0
    body += (
        f'<g transform="translate({w/2 - 12*s} {h/2 - 12*s}) scale({s})" fill="none" stroke="#FFFFFF" '
        f'stroke-width="1.5" stroke-linecap="round" stroke-linejoin="round">{glyph_body}</g>'
    )
    return canvas(w, h, body)


def coloured_icon(glyph_body, fill, size=40):
    s = size / 24 * 0.6
    off = size * 0.2
    return canvas(
        size,
        size,
        f'<rect width="{size}" height="{size}" rx="{size*0.25}" fill="{fill}"/>'
        f'<g transform="translate({off} {off}) scale({s})" fill="none" stroke="#FFFFFF" stroke-width="2" '
        f'stroke-linecap="round" stroke-linejoin="round">{glyph_body}</g>',
    )


# Line glyphs on a 24-unit grid.
G = {
    "close": '<path d="M6 6l12 12M18 6L6 18"/>',
    "check": '<path d="M5 12.5l4.5 4.5L19 7"/>',
    "chevron-down": '<path d="M6 9l6 6 6-6"/>',
    "chevron-up": '<path d="M6 15l6-6 6 6"/>',
    "chevron-left": '<path d="M15 6l-6 6 6 6"/>',
    "chevron-right": '<path d="M9 6l6 6-6 6"/>',
    "search": '<circle cx="11" cy="11" r="6.5"/><path d="M16 16l4.5 4.5"/>',
    "plus": '<path d="M12 5v14M5 12h14"/>',
    "plus-circle": '<circle cx="12" cy="12" r="9"/><path d="M12 8v8M8 12h8"/>',
    "trash": '<path d="M4 7h16M9 7V4.5h6V7M6.5 7l1 13h9l1-13M10 11v5M14 11v5"/>',
    "refresh": '<path d="M20 11a8 8 0 1 0-2.3 5.7M20 4v7h-7"/>',
    "link": '<path d="M10 14a4 4 0 0 0 5.7 0l3-3a4 4 0 0 0-5.7-5.7l-1 1M14 10a4 4 0 0 0-5.7 0l-3 3a4 4 0 0 0 5.7 5.7l1-1"/>',
    "checklist": '<path d="M4 6.5l1.5 1.5L8 5.5M4 12.5L5.5 14 8 11.5M4 18.5L5.5 20 8 17.5M11 7h9M11 13h9M11 19h9"/>',
    "calendar": '<rect x="4" y="5.5" width="16" height="14" rx="2"/><path d="M4 10h16M8.5 3.5v4M15.5 3.5v4"/>',
    "clock": '<circle cx="12" cy="12" r="8.5"/><path d="M12 7.5V12l3 2"/>',
    "user": '<circle cx="12" cy="8.5" r="3.5"/><path d="M5 20c1-3.5 3.8-5.5 7-5.5s6 2 7 5.5"/>',
    "users": '<circle cx="9" cy="9" r="3"/><path d="M3.5 19c.8-3 3-4.5 5.5-4.5s4.7 1.5 5.5 4.5"/><circle cx="16.5" cy="8" r="2.5"/><path d="M16 13c2.4 0 4 1.4 4.5 4"/>',
    "mail": '<rect x="3.5" y="5.5" width="17" height="13" rx="2"/><path d="M4 7l8 6 8-6"/>',
    "folder": '<path d="M3.5 7.5a2 2 0 0 1 2-2h4l2 2h7a2 2 0 0 1 2 2v8a2 2 0 0 1-2 2h-13a2 2 0 0 1-2-2z"/>',
    "settings": '<circle cx="12" cy="12" r="3"/><path d="M12 3v2.5M12 18.5V21M3 12h2.5M18.5 12H21M5.6 5.6l1.8 1.8M16.6 16.6l1.8 1.8M5.6 18.4l1.8-1.8M16.6 7.4l1.8-1.8"/>',
    "settings-sliders": '<path d="M4 7h10M18 7h2M4 17h2M10 17h10"/><circle cx="16" cy="7" r="2"/><circle cx="8" cy="17" r="2"/>',
    "share": '<path d="M12 15V4M8 8l4-4 4 4M5 12v6.5a1.5 1.5 0 0 0 1.5 1.5h11a1.5 1.5 0 0 0 1.5-1.5V12"/>',
    "star": '<path d="M12 4l2.4 5 5.4.6-4 3.7 1.1 5.3L12 16l-4.9 2.6 1.1-5.3-4-3.7 5.4-.6z"/>',
    "edit": '<path d="M15 5l4 4L9 19H5v-4z"/>',
    "eye": '<path d="M2.5 12S6 5.5 12 5.5 21.5 12 21.5 12 18 18.5 12 18.5 2.5 12 2.5 12z"/><circle cx="12" cy="12" r="3"/>',
    "eye-off": '<path d="M4 4l16 16M10 6c.6-.1 1.3-.2 2-.2 6 0 9.5 6.2 9.5 6.2a17 17 0 0 1-2.6 3.3M6.6 7.5A16 16 0 0 0 2.5 12s3.5 6.5 9.5 6.5c1.8 0 3.3-.5 4.6-1.2"/>',
    "filter": '<path d="M4 5h16l-6 7.5V19l-4 1.5v-8z"/>',
    "globe": '<circle cx="12" cy="12" r="8.5"/><path d="M3.5 12h17M12 3.5c2.5 2.5 3.5 5.5 3.5 8.5s-1 6-3.5 8.5c-2.5-2.5-3.5-5.5-3.5-8.5s1-6 3.5-8.5z"/>',
    "copy": '<rect x="8" y="8" width="12" height="12" rx="2"/><path d="M16 8V5.5A1.5 1.5 0 0 0 14.5 4h-9A1.5 1.5 0 0 0 4 5.5v9A1.5 1.5 0 0 0 5.5 16H8"/>',
    "back": '<path d="M19 12H5M11 6l-6 6 6 6"/>',
    "help": '<circle cx="12" cy="12" r="8.5"/><path d="M9.5 9.5a2.5 2.5 0 1 1 3.5 2.3c-.6.3-1 .9-1 1.6v.6"/><circle cx="12" cy="17" r=".6" fill="#000"/>',
    "microphone": '<rect x="9" y="3.5" width="6" height="11" rx="3"/><path d="M5.5 11.5a6.5 6.5 0 0 0 13 0M12 18v2.5"/>',
    "bookmark": '<path d="M7 4h10v16l-5-3.5L7 20z"/>',
    "account": '<circle cx="12" cy="12" r="8.5"/><circle cx="12" cy="10" r="3"/><path d="M6.5 18.2c1.2-2 3.2-3.2 5.5-3.2s4.3 1.2 5.5 3.2"/>',
    "audio-pause": '<path d="M9 6v12M15 6v12"/>',
    "audio-play": '<path d="M8 5.5v13l10-6.5z"/>',
    "block": '<circle cx="12" cy="12" r="8.5"/><path d="M6 6l12 12"/>',
    "checkmark": '<path d="M7 12.5l3.3 3.3L17 8.5"/>',
    "circle-dotted": '<circle cx="12" cy="12" r="8.5" stroke-dasharray="2 3"/>',
    "collapse-card": '<path d="M4 14h6v6M20 10h-6V4M10 14l-6 6M14 10l6-6"/>',
    "expand-card": '<path d="M14 4h6v6M10 20H4v-6M20 4l-6 6M4 20l6-6"/>',
    "data": '<ellipse cx="12" cy="6" rx="7" ry="2.5"/><path d="M5 6v12c0 1.4 3.1 2.5 7 2.5s7-1.1 7-2.5V6M5 12c0 1.4 3.1 2.5 7 2.5s7-1.1 7-2.5"/>',
    "discover": '<circle cx="12" cy="12" r="8.5"/><path d="M15.5 8.5l-2 5-5 2 2-5z"/>',
    "enter-key": '<path d="M19 5v7a2 2 0 0 1-2 2H6M10 10l-4 4 4 4"/>',
    "file-download": '<path d="M14 3.5H7a2 2 0 0 0-2 2v13a2 2 0 0 0 2 2h10a2 2 0 0 0 2-2v-10zM14 3.5v5h5M12 11v6M9.5 14.5L12 17l2.5-2.5"/>',
    "grid": '<rect x="4" y="4" width="6.5" height="6.5" rx="1"/><rect x="13.5" y="4" width="6.5" height="6.5" rx="1"/><rect x="4" y="13.5" width="6.5" height="6.5" rx="1"/><rect x="13.5" y="13.5" width="6.5" height="6.5" rx="1"/>',
    "hide": '<circle cx="12" cy="12" r="8.5"/><path d="M8 12h8"/>',
    "highlighter": '<path d="M14.5 4.5l5 5-8 8-5-5zM6.5 12.5L4 18.5l1.5 1.5 6-2.5M4 21h8"/>',
    "key": '<circle cx="8" cy="15" r="4"/><path d="M11 12l8-8M16 7l2.5 2.5M14 9l2 2"/>',
    "keyboard": '<rect x="3" y="6" width="18" height="12" rx="2"/><path d="M7 10h.01M10.5 10h.01M14 10h.01M17.5 10h.01M7 14h10"/>',
    "list": '<path d="M9 7h11M9 12h11M9 17h11M4.5 7h.01M4.5 12h.01M4.5 17h.01"/>',
    "logout": '<path d="M10 20H6a2 2 0 0 1-2-2V6a2 2 0 0 1 2-2h4M16 16l4-4-4-4M20 12H9"/>',
    "monitor": '<rect x="3" y="4.5" width="18" height="12" rx="2"/><path d="M8 20h8M12 16.5V20"/>',
    "move": '<path d="M12 3v18M3 12h18M12 3l-2.5 2.5M12 3l2.5 2.5M12 21l-2.5-2.5M12 21l2.5-2.5M3 12l2.5-2.5M3 12l2.5 2.5M21 12l-2.5-2.5M21 12l-2.5 2.5"/>',
    "organization": '<rect x="5" y="3.5" width="14" height="17" rx="1.5"/><path d="M9 7.5h.01M12 7.5h.01M15 7.5h.01M9 11h.01M12 11h.01M15 11h.01M10 20.5v-4h4v4"/>',
    "send": '<path d="M20.5 3.5L10 14M20.5 3.5L14 20.5l-4-6.5-6.5-4z"/>',
    "sidebar-right": '<rect x="3.5" y="4.5" width="17" height="15" rx="2"/><path d="M15 4.5v15"/>',
    "sparkles": '<path d="M10 3.5l1.6 4.9 4.9 1.6-4.9 1.6L10 16.5l-1.6-4.9L3.5 10l4.9-1.6zM18 14l.8 2.2 2.2.8-2.2.8L18 20l-.8-2.2-2.2-.8 2.2-.8z"/>',
    "speaker-mute": '<path d="M4 9.5h3.5L12 5.5v13l-4.5-4H4zM16 9.5l5 5M21 9.5l-5 5"/>',
    "speaker-volume-high": '<path d="M4 9.5h3.5L12 5.5v13l-4.5-4H4zM15.5 9a4 4 0 0 1 0 6M18 6.5a7.5 7.5 0 0 1 0 11"/>',
    "speed-fast": '<path d="M4 17a8 8 0 1 1 16 0M12 17l4-5"/>',
    "undo": '<path d="M9 14L4 9l5-5M4 9h10.5a5.5 5.5 0 0 1 0 11H11"/>',
    "warning-triangle": '<path d="M12 4L2.8 19.5h18.4zM12 10v4.5M12 17.3h.01"/>',
    "write-note": '<path d="M13 4.5H6.5a2 2 0 0 0-2 2v11a2 2 0 0 0 2 2h11a2 2 0 0 0 2-2V11M17.5 3.5l3 3-8 8h-3v-3z"/>',
    "paperclip": '<path d="M20 11.5l-8 8a5 5 0 0 1-7-7l8.5-8.5a3.3 3.3 0 0 1 4.7 4.7L9.7 17.2a1.7 1.7 0 0 1-2.4-2.4l7.7-7.7"/>',
    "recording": '<circle cx="12" cy="12" r="8.5"/><circle cx="12" cy="12" r="4" fill="#000"/>',
    "waveform": '<path d="M4 12h1M7.5 8v8M11 5v14M14.5 9v6M18 7v10M21 12h-.01"/>',
    "people": '<circle cx="8" cy="8.5" r="3"/><circle cx="16" cy="8.5" r="3"/><path d="M2.5 19c.7-2.8 2.8-4.5 5.5-4.5M21.5 19c-.7-2.8-2.8-4.5-5.5-4.5M8 19c.7-2.8 2-4.5 4-4.5s3.3 1.7 4 4.5"/>',
    "suggested": '<path d="M12 3.5a6 6 0 0 0-3.5 10.9V17h7v-2.6A6 6 0 0 0 12 3.5zM9.5 20.5h5"/>',
    "briefcase": '<rect x="3.5" y="7" width="17" height="12" rx="2"/><path d="M9 7V5a1.5 1.5 0 0 1 1.5-1.5h3A1.5 1.5 0 0 1 15 5v2M3.5 12.5h17"/>',
    "dollar": '<path d="M12 3v18M16.5 7.5c-.7-1.3-2.4-2-4.5-2-2.5 0-4.5 1.2-4.5 3.2 0 4.6 9 2.4 9 6.6 0 2-2 3.2-4.5 3.2-2.2 0-4-.8-4.8-2.3"/>',
    "arrow-right": '<path d="M5 12h14M13 6l6 6-6 6"/>',
    "arrow-left": '<path d="M19 12H5M11 6l-6 6 6 6"/>',
    "up": '<path d="M12 19V5M6 11l6-6 6 6"/>',
    "down": '<path d="M12 5v14M6 13l6 6 6-6"/>',
    "accessibility": '<circle cx="12" cy="5" r="1.8"/><path d="M5 8.5l7 1.5 7-1.5M12 10v5l-3.5 6M12 15l3.5 6"/>',
    "search-area": '<path d="M4 8V5.5A1.5 1.5 0 0 1 5.5 4H8M16 4h2.5A1.5 1.5 0 0 1 20 5.5V8M20 16v2.5a1.5 1.5 0 0 1-1.5 1.5H16M8 20H5.5A1.5 1.5 0 0 1 4 18.5V16"/><circle cx="11.5" cy="11.5" r="3"/><path d="M13.8 13.8l2.2 2.2"/>',
    "unknown-speaker": '<circle cx="12" cy="12" r="8.5"/><path d="M10 10a2 2 0 1 1 2.8 1.8c-.5.2-.8.7-.8 1.2v.5M12 16.5h.01"/>',
    "calendar-book": '<rect x="4" y="5.5" width="16" height="14" rx="2"/><path d="M4 10h16M8.5 3.5v4M15.5 3.5v4M9 14.5l2 2 4-4"/>',
    "graph": '<path d="M4 20V4M4 20h16M8 16l4-5 3 3 5-7"/>',
    "comms": '<path d="M4 5.5h16v10H9l-5 4z"/>',
    "domain": '<circle cx="12" cy="12" r="8.5"/><path d="M3.5 12h17M12 3.5v17"/>',
    "meta": '<path d="M4 6h16M4 12h16M4 18h10"/>',
    "google-g": '<path d="M20 12.2c0-.6 0-1.1-.1-1.7H12v3.3h4.5a4 4 0 0 1-1.7 2.6v2.1h2.8c1.6-1.5 2.4-3.7 2.4-6.3zM12 20.5c2.3 0 4.2-.8 5.6-2.1l-2.8-2.1c-.8.5-1.7.8-2.8.8-2.2 0-4-1.5-4.7-3.4H4.5v2.2a8.5 8.5 0 0 0 7.5 4.6z"/>',
}

# name → SVG text
IMAGES = {}


def add(name, svg):
    IMAGES[name] = svg


for name in [
    "close", "check", "chevron-down", "chevron-up", "chevron-left", "chevron-right", "search", "trash", "refresh",
    "link", "calendar", "clock", "mail", "folder", "settings", "settings-sliders", "share", "star", "edit",
    "bookmark", "account", "audio-pause", "audio-play", "checkmark", "circle-dotted", "collapse-card", "expand-card",
    "data", "enter-key", "file-download", "grid", "highlighter", "key", "keyboard", "list", "logout", "monitor", "move",
    "organization", "send", "sidebar-right", "sparkles", "speaker-mute", "speaker-volume-high", "speed-fast", "undo",
    "warning-triangle", "write-note", "people", "suggested", "plus-circle", "search-area", "help",
]:
    add(name, line_icon(G[name]))

add("X", line_icon(G["close"]))
# The copy action's picture (its asset keeps the name the action looks up).
add("checklist", line_icon(G["copy"]))
add("back", line_icon(G["back"]))
add("copy", line_icon(G["copy"]))
add("eye", line_icon(G["eye"]))
add("eye-off", line_icon(G["eye-off"]))
add("filter", line_icon(G["filter"]))
add("globe", line_icon(G["globe"]))
add("help-circle", line_icon(G["help"]))
add("link-v1", line_icon(G["link"]))
add("microphone", line_icon(G["microphone"]))
add("share-mail", line_icon(G["mail"] + '<path d="M15 17h5M18 15l2 2-2 2"/>'))
add("plus-icon", line_icon(G["plus"]))
add("search-v2", line_icon(G["search"], 1.5))
add("block-v2", line_icon(G["block"]))
add("discover-icon", line_icon(G["discover"]))
add("hide_velmora", line_icon(G["hide"]))
add("Paperclip", line_icon(G["paperclip"]))
add("Recording", line_icon(G["recording"]))
add("Waveform", line_icon(G["waveform"]))
# A speaker without a name: a light tile beside the coloured avatars, drawn as it is.
add("unknown_speaker", canvas(48, 48, '<rect width="48" height="48" rx="8" fill="#E7DDF0"/>'
                              '<g transform="translate(4 4) scale(1.6667)" fill="none" stroke="#5B2A86" stroke-width="2.2" '
                              'stroke-linecap="round" stroke-linejoin="round"><path d="M9 9.2a3 3 0 1 1 4.3 2.7c-.8.4-1.3 1.1-1.3 2v.6"/>'
                              '<circle cx="12" cy="17.6" r=".4" fill="#5B2A86"/></g>'))
add("briefcase", line_icon(G["briefcase"]))
add("chevron-down-v1", line_icon(G["chevron-down"], 2))
add("chevron-up-v1", line_icon(G["chevron-up"], 2))
add("dollar-sign", line_icon(G["dollar"]))
add("user", line_icon(G["user"]))
add("users", line_icon(G["users"]))
add("accessibility", line_icon(G["accessibility"]))
add("down", line_icon(G["down"]))
add("up", line_icon(G["up"]))
add("right", line_icon(G["arrow-right"]))
add("share-v1", line_icon(G["share"]))
add("arrow-tip-right", line_icon(G["chevron-right"], 2.5))
add("arrows-tip-left", line_icon(G["chevron-left"], 2.5))
add("edit_white", line_icon(G["edit"]).replace('stroke="#000"', 'stroke="#FFFFFF"'))

# Coloured marks.
add("velmora", velmora_logo(PLUM))
add("velmora-logo-black", velmora_logo("#000000"))
add("velmora-pink", velmora_logo(PINK))
add("velmora-white", velmora_logo("#FFFFFF"))
add("velmora_logo_gray", velmora_logo("#8E8E96"))
# Drawn as a template: the mark alone, black, for views to tint.
add("velmora-brand-icon", canvas(64, 64, '<path d="M12 22 L32 56 L52 22" fill="none" stroke="#000000" stroke-width="8" '
                                 'stroke-linecap="round" stroke-linejoin="round"/><circle cx="32" cy="12" r="6" fill="#000000"/>'))
add("velmora-purple", velmora_logo(PLUM))
add("velmora_recording", canvas(64, 64, velmora_logo(PLUM)[velmora_logo(PLUM).index(">") + 1:-6]
                                + '<circle cx="52" cy="52" r="8" fill="#E5484D"/>'))
add("velmora-full", canvas(200, 64, velmora_logo(PLUM)[velmora_logo(PLUM).index(">") + 1:-6]
                           + f'<text x="72" y="32" dy="0.35em" font-family="Inter, DejaVu Sans, sans-serif" '
                             f'font-weight="600" font-size="30" fill="{INK}">Velmora</text>'))
add("google", coloured_icon(G["google-g"], "#4285F4"))
add("red_checkmark", canvas(24, 24, '<circle cx="12" cy="12" r="11" fill="#E5484D"/><path d="M7 12.5l3.3 3.3L17 9" '
                                    'fill="none" stroke="#FFFFFF" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"/>'))
add("success-check", canvas(24, 24, '<circle cx="12" cy="12" r="11" fill="#30A46C"/><path d="M7 12.5l3.3 3.3L17 9" '
                                    'fill="none" stroke="#FFFFFF" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"/>'))
add("onboarding-google-calendar", coloured_icon(G["calendar"], "#4285F4", 64))
add("linkedin-app-icon", mark("in", "#0A66C2"))
add("slack-community-icon", mark("#", "#4A154B"))

PLATFORMS = {
    # name: (letters, colour, shape)
    "brave": ("B", "#FB542B", "rect"),
    "chrome": ("C", "#1A73E8", "circle"),
    "facetime": ("F", "#34C759", "rect"),
    "gmeet": ("M", "#00897B", "rect"),
    "microsoft_edge": ("E", "#0C59A4", "circle"),
    "safari": ("S", "#1E88E5", "circle"),
    "slack": ("S", "#4A154B", "rect"),
    "whatsapp": ("W", "#25D366", "circle"),
    "zoom": ("Z", "#2D8CFF", "rect"),
    "microsoft_teams": ("T", "#5059C9", "rect"),
}
for name, (letters, colour, shape) in PLATFORMS.items():
    add(name, mark(letters, colour, shape=shape))
add("generic-platform", coloured_icon(G["waveform"], "#8E8E96", 64))


def meeting_window():
    """A video call on a desktop: a call window with four people over a plum
    wallpaper. Kept within the upper three quarters, which the source preview
    shows; its middle is where meeting tiles put the speakers' pictures."""
    body = gradient("g", [(0, "#2A1433"), (1, PLUM)]) + '<rect width="320" height="180" fill="url(#g)"/>'
    body += '<rect x="36" y="12" width="248" height="124" rx="8" fill="#1D1A22"/>'
    body += '<path d="M36 20a8 8 0 0 1 8-8h232a8 8 0 0 1 8 8v6H36z" fill="#34303C"/>'
    for i, colour in enumerate(["#FF5F57", "#FEBC2E", "#28C840"]):
        body += f'<circle cx="{46 + 9 * i}" cy="19" r="2.6" fill="{colour}"/>'
    # Quiet tiles and faint people: meeting tiles draw the speakers over them.
    tiles = ["#3B3047", "#2E3A4B", "#46323D", "#31433A"]
    for i, fill in enumerate(tiles):
        x = 44 + (i % 2) * 118
        y = 31 + (i // 2) * 42
        body += f'<rect x="{x}" y="{y}" width="114" height="38" rx="4" fill="{fill}"/>'
        cx = x + 57
        body += f'<g fill="#FFFFFF" fill-opacity="0.28"><circle cx="{cx}" cy="{y + 15}" r="7"/>'
        body += f'<path d="M{cx - 14} {y + 38}a14 12 0 0 1 28 0z"/></g>'
    # The call's controls: microphone, camera, and the red hang-up.
    body += '<circle cx="140" cy="124" r="5" fill="#4A4553"/><circle cx="154" cy="124" r="5" fill="#4A4553"/>'
    body += '<rect x="164" y="119.5" width="18" height="9" rx="4.5" fill="#E5484D"/>'
    return canvas(320, 180, body)


add("meeting-os-background", meeting_window())

PLACEHOLDERS = {
    "all_audio_placeholder": ("♪", PLUM, ORCHID),
    "brave_placeholder": ("B", "#FB542B", "#FFB199"),
    "chrome_placeholder": ("C", "#1A73E8", "#8AB4F8"),
    "facetime_placeholder": ("F", "#34C759", "#A6E9B8"),
    "gmeet_placeholder": ("M", "#00897B", "#80CBC4"),
    "google_meet_placeholder": ("M", "#00897B", "#80CBC4"),
    "microsoft_edge_placeholder": ("E", "#0C59A4", "#7FB2E5"),
    "microsoft_teams_placeholder": ("T", "#5059C9", "#A6ABEB"),
    "safari_placeholder": ("S", "#1E88E5", "#90CAF9"),
    "slack_placeholder": ("S", "#4A154B", "#B07DB2"),
    "web_history_placeholder": ("W", "#353E5C", "#9AA3C2"),
    "whatsapp_placeholder": ("W", "#25D366", "#A7EFC2"),
    "zoom_placeholder": ("Z", "#2D8CFF", "#9CCBFF"),
}
for name, (letters, c1, c2) in PLACEHOLDERS.items():
    add(name, placeholder(letters, c1, c2))

for i in range(1, 5):
    add(f"bar-{i}", canvas(8, 32, f'<rect y="{32 - 8 * i}" width="8" height="{8 * i}" rx="4" fill="{PLUM}"/>'))

for topic, glyph in [("calendar", "calendar"), ("comms", "comms"), ("domain", "domain"), ("graph", "graph"),
                     ("meeting", "people"), ("meta", "meta")]:
    add(f"suggested_{topic}_icon", coloured_icon(G[glyph], PLUM))
# The sign-in screens draw this one as a template: the glyph alone, on nothing.
add("suggested_meta_icon", line_icon('<path d="M5 4.5h14a2 2 0 0 1 2 2v9a2 2 0 0 1-2 2h-7l-4.5 3.5V17.5H5a2 2 0 0 1-2-2v-9a2 2 0 0 1 2-2z"/>'
                                     '<path d="M12 7.5l.9 2.1 2.1.9-2.1.9-.9 2.1-.9-2.1-2.1-.9 2.1-.9z" fill="#000" stroke-width="1"/>', 2))
for topic, glyph, c2 in [("calendar", "calendar", "#9D7DBD"), ("comms", "comms", "#C86FD0"),
                         ("domain", "domain", "#1F7A80"), ("graph", "graph", "#FF8FB1"),
                         ("meetings", "people", "#9D7DBD"), ("meta", "meta", "#353E5C")]:
    add(f"suggested_{topic}_image", illustration(G[glyph], PLUM, c2))

for name, glyph, c2 in [("discover_ask_velmora", "sparkles", ORCHID), ("discover_emails", "mail", "#9D7DBD"),
                        ("discover_meetings", "people", "#1F7A80"), ("discover_websites", "globe", "#FF8FB1"),
                        ("learn_velmora_test", "checklist", "#9D7DBD")]:
    add(name, illustration(G[glyph], PLUM, c2))
add("tutorial-completed-green-gradientbackground",
    canvas(240, 160, gradient("g", [(0, "#30A46C"), (1, "#A6E9B8")]) + '<rect width="240" height="160" rx="16" fill="url(#g)"/>'))

for name, glyph, colour in [("accessibility-logo", "accessibility", "#1E88E5"), ("folder-logo", "folder", "#4F8FE8"),
                            ("microphone-logo", "microphone", "#E5484D"), ("monitor-logo", "monitor", "#353E5C")]:
    add(name, coloured_icon(G[glyph], colour, 64))
add("calendar-book", line_icon(G["calendar-book"]))

# The gradient artwork behind framed content and the dot.
add("auth-gradient-background",
    canvas(512, 512, gradient("g", [(0, PLUM), (0.35, ORCHID), (0.7, PINK), (1, "#FFD3B6")])
           + '<rect width="512" height="512" fill="url(#g)"/>'))
add("gradient_dot_background",
    canvas(64, 64, '<defs><radialGradient id="g" cx="0.5" cy="0.5" r="0.5" fx="0.5" fy="0.5"><stop offset="0" stop-color="#C86FD0"/>'
                   '<stop offset="1" stop-color="#5B2A86"/></radialGradient></defs><circle cx="32" cy="32" r="32" fill="url(#g)"/>'))


# The test desktop's artwork, by path under tests/fixtures.
FIXTURES = {}


def app_icon(body, c1, c2, glyph=True):
    """A simulated application's icon: a rounded square with a white glyph."""
    art = gradient("g", [(0, c1), (1, c2)], x2="0", y2="1")
    art += '<rect width="128" height="128" rx="28" fill="url(#g)"/>'
    if glyph:
        art += (f'<g transform="translate(28 28) scale(3)" fill="none" stroke="#FFFFFF" stroke-width="2" '
                f'stroke-linecap="round" stroke-linejoin="round">{body}</g>')
    else:
        art += body
    return canvas(128, 128, art)


COMPASS = ('<circle cx="12" cy="12" r="9" fill="#FFFFFF" stroke="none"/>'
           '<path d="M12 4.5v1.5M12 18v1.5M4.5 12H6M18 12h1.5" stroke="#1672D8" stroke-width="1.2"/>'
           '<path d="M16 8l-5.2 2.8 2.4 2.4z" fill="#E5484D" stroke="none"/>'
           '<path d="M8 16l5.2-2.8-2.4-2.4z" fill="#8E8E96" stroke="none"/>')
CAMERA = ('<rect x="2.5" y="7" width="13" height="10" rx="2.5" fill="#FFFFFF" stroke="none"/>'
          '<path d="M16.5 11l5-3v8l-5-3z" fill="#FFFFFF" stroke="none"/>')
BUBBLE = '<path d="M12 4.5c-4.7 0-8.5 3-8.5 6.8 0 2.2 1.3 4.1 3.3 5.3L6 20l3.8-2c.7.2 1.4.2 2.2.2 4.7 0 8.5-3 8.5-6.8S16.7 4.5 12 4.5z" fill="#FFFFFF" stroke="none"/>'
HASH = '<path d="M9.5 4l-2 16M16.5 4l-2 16M4.5 9h16M3.5 15h16"/>'
NOTES = ('<path d="M0 28a28 28 0 0 1 28-28h72a28 28 0 0 1 28 28v12H0z" fill="#FFC83D"/>'
         '<path d="M24 62h80M24 80h80M24 98h56" stroke="#C9C9CE" stroke-width="5" stroke-linecap="round"/>')

for name, body, c1, c2, glyph in [
    ("mail", G["mail"], "#4BA3FF", "#1D64D8", True),
    ("browser", COMPASS, "#6CC8FF", "#1672D8", True),
    ("chat", HASH, "#6E3A82", "#3F1A4C", True),
    ("meeting", CAMERA, "#4D9FFF", "#1A62D6", True),
    ("notes", NOTES, "#FFFFFF", "#EDEDED", False),
    ("files", G["folder"], "#7BD3FF", "#2E86DE", True),
    ("web", G["globe"], "#2BB88A", "#12765A", True),
    ("team-chat", G["people"], "#8A91F0", "#4B53BC", True),
    ("messages", BUBBLE, "#5FDB7E", "#1FA846", True),
]:
    FIXTURES[f"desktop/icons/{name}.svg"] = app_icon(body, c1, c2, glyph)

# The highlighter's operations, drawn as templates the card tints.
FIXTURES["zidozeriv/summarize.svg"] = line_icon('<path d="M4 6h16M4 10.5h16M4 15h10M4 19.5h6"/>', 2)
FIXTURES["zidozeriv/explain.svg"] = line_icon(G["suggested"], 2)
FIXTURES["zidozeriv/fix_grammar.svg"] = line_icon(
    '<path d="M5 10l3.5 3.5L16 6M3.5 19c1.4-1.4 2.9-1.4 4.3 0s2.9 1.4 4.3 0 2.9-1.4 4.3 0 2.9 1.4 4.3 0"/>', 2)


def main():
    with open(os.path.join(ROOT, "resources", "assets", "catalog.json")) as f:
        catalog = json.load(f)
    wanted = {n for names in catalog["images"].values() for n in names}
    shipped = {os.path.splitext(n)[0] for n in os.listdir(OUT)} if os.path.isdir(OUT) else set()
    missing = sorted(wanted - IMAGES.keys() - shipped)
    if missing:
        sys.exit("no artwork for: " + ", ".join(missing))
    os.makedirs(OUT, exist_ok=True)
    for name, svg in sorted(IMAGES.items()):
        with open(os.path.join(OUT, name + ".svg"), "w") as f:
            f.write(svg + "\n")
    for path, svg in sorted(FIXTURES.items()):
        file = os.path.join(ROOT, "tests", "fixtures", path)
        os.makedirs(os.path.dirname(file), exist_ok=True)
        with open(file, "w") as f:
            f.write(svg + "\n")
    print(f"{len(IMAGES)} images, {len(FIXTURES)} test pictures")


if __name__ == "__main__":
    main()
