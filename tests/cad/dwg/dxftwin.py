#!/usr/bin/python3
# dxftwin.py FILE.dxf: prints one JSON object, handle -> values, of every entity of a DXF,
# read with ezdxf: its common values and those of its kind under the
# names DwgTwinTest.cpp gives our reading of the same drawing: angles in degrees, points
# as [x, y, z], colours as the DXF stores them (62 index, 420 RGB, 430 "BOOK$NAME",
# 440 transparency).
import json
import re
import sys

import ezdxf


def pt(v):
    return [float(v[0]), float(v[1]), float(v[2]) if len(v) > 2 else 0.0]


def opt(e, name):
    return e.dxf.get(name) if e.dxf.hasattr(name) else None


def plain(text):
    # DXF text escapes: ^J and the like for control characters, \U+XXXX for other characters.
    text = re.sub(r"\^(.)", lambda m: "^" if m.group(1) == " " else chr(ord(m.group(1)) & 0x1F), text)
    return re.sub(r"\\U\+([0-9A-Fa-f]{4})", lambda m: chr(int(m.group(1), 16)), text)


def common(e, out):
    out["owner"] = (e.dxf.owner or "0").upper()
    out["layer"] = e.dxf.layer
    out["linetype"] = e.dxf.linetype.upper()
    tc = opt(e, "true_color")
    if tc is not None:
        out["rgb"] = int(tc) & 0xFFFFFF
    else:
        out["color"] = int(e.dxf.color)
    name = opt(e, "color_name")
    if name:
        out["colorName"] = name
    tr = opt(e, "transparency")
    if tr is not None:
        out["transparency"] = int(tr)


def text_values(e, out):
    out["position"] = pt(e.dxf.insert)
    out["text"] = plain(e.dxf.text)
    out["height"] = float(e.dxf.height)
    out["rotation"] = float(e.dxf.rotation)
    out["halign"] = int(e.dxf.halign)
    out["valign"] = int(e.dxf.valign)
    ap = opt(e, "align_point")
    if ap is not None and (out["halign"] or out["valign"]):
        out["alignment"] = pt(ap)


def hatch_values(e, out):
    out["solid"] = int(e.dxf.solid_fill)
    out["pattern"] = e.dxf.pattern_name
    if e.dxf.solid_fill:
        return
    out["patternType"] = int(e.dxf.pattern_type)
    out["patternAngle"] = float(e.dxf.get("pattern_angle", 0.0))
    out["patternScale"] = float(e.dxf.get("pattern_scale", 1.0))
    out["patternDouble"] = int(e.dxf.get("pattern_double", 0))
    lines = []
    if e.pattern:
        for line in e.pattern.lines:
            lines.append([float(line.angle), pt(line.base_point)[:2], pt(line.offset)[:2],
                          [float(d) for d in line.dash_length_items]])
    out["patternLines"] = lines


def spline_values(e, out):
    out["degree"] = int(e.dxf.degree)
    # Planar and linear (8, 16) say what the curve is, not how it was made.
    out["flags"] = int(e.dxf.flags) & ~24
    out["controlPoints"] = [pt(p) for p in e.control_points]
    out["knots"] = [float(k) for k in e.knots]
    out["fitPoints"] = [pt(p) for p in e.fit_points]
    for name, key in (("start_tangent", "startTangent"), ("end_tangent", "endTangent")):
        v = opt(e, name)
        if v is not None:
            out[key] = pt(v)


def mtext_values(e, out):
    out["position"] = pt(e.dxf.insert)
    out["text"] = plain(e.text)
    out["height"] = float(e.dxf.char_height)
    out["width"] = float(e.dxf.get("width", 0.0))
    out["attachment"] = int(e.dxf.attachment_point)
    bg = int(e.dxf.get("bg_fill", 0))
    out["background"] = bg
    if bg & 1:
        out["backgroundScale"] = float(e.dxf.get("box_fill_scale", 1.5))
        tc = opt(e, "bg_fill_true_color")
        if tc is not None:
            out["backgroundRgb"] = int(tc) & 0xFFFFFF
        else:
            out["backgroundColor"] = int(e.dxf.get("bg_fill_color", 256))


def kind_values(e, t, out):
    d = e.dxf
    if t == "LINE":
        out["start"], out["end"] = pt(d.start), pt(d.end)
    elif t == "POINT":
        out["position"] = pt(d.location)
    elif t in ("CIRCLE", "ARC"):
        out["center"], out["radius"] = pt(d.center), float(d.radius)
        if t == "ARC":
            out["startAngle"], out["endAngle"] = float(d.start_angle), float(d.end_angle)
    elif t == "ELLIPSE":
        out["center"], out["majorAxis"] = pt(d.center), pt(d.major_axis)
        out["ratio"] = float(d.ratio)
        out["startParam"], out["endParam"] = float(d.start_param), float(d.end_param)
    elif t in ("TEXT", "ATTRIB", "ATTDEF"):
        text_values(e, out)
        if t != "TEXT":
            out["tag"] = d.tag
    elif t == "MTEXT":
        mtext_values(e, out)
    elif t == "INSERT":
        out["block"] = d.name
        out["position"] = pt(d.insert)
        out["scale"] = [float(d.xscale), float(d.yscale), float(d.zscale)]
        out["rotation"] = float(d.rotation)
    elif t == "LWPOLYLINE":
        out["vertices"] = [[float(x), float(y), float(b)] for x, y, b in e.get_points("xyb")]
        out["closed"] = int(e.closed)
    elif t == "VERTEX":
        out["position"] = pt(d.location)
        out["bulge"] = float(d.get("bulge", 0.0))
    elif t in ("SOLID", "TRACE", "3DFACE"):
        out["points"] = [pt(d.get(f"vtx{i}", d.vtx2 if i == 3 else (0, 0, 0))) for i in range(4)]
    elif t == "HATCH":
        hatch_values(e, out)
    elif t == "SPLINE":
        spline_values(e, out)
    elif t in ("DIMENSION", "ARC_DIMENSION"):
        m = opt(e, "actual_measurement")
        if m is not None:
            out["measurement"] = float(m)
        out["dimText"] = d.get("text", "")
    elif t in ("XLINE", "RAY"):
        out["position"], out["direction"] = pt(d.start), pt(d.unit_vector)


def main():
    doc = ezdxf.readfile(sys.argv[1])
    # Handles from the file's seed on are of objects ezdxf made (end markers it adds).
    seed = int(doc.header.get("$HANDSEED", "0"), 16)
    objects = {}
    for e in doc.entitydb.values():
        h = (e.dxf.handle or "").upper()
        if not h or (seed and int(h, 16) >= seed):
            continue
        t = e.dxftype()
        if not isinstance(e, ezdxf.entities.DXFGraphic):
            continue
        out = {"kind": t}
        common(e, out)
        kind_values(e, t, out)
        objects[h] = out
    # ezdxf gives vertices, attributes and their end markers the owner of their parent; the
    # file names the parent.
    for e in doc.entitydb.values():
        t = e.dxftype()
        subs = list(e.vertices) if t == "POLYLINE" else list(e.attribs) if t == "INSERT" else []
        seqend = getattr(e, "seqend", None) if t in ("POLYLINE", "INSERT") else None
        for s in subs + ([seqend] if seqend is not None else []):
            h = (s.dxf.handle or "").upper()
            if h in objects:
                objects[h]["owner"] = e.dxf.handle.upper()
    json.dump(objects, sys.stdout)


if __name__ == "__main__":
    main()
