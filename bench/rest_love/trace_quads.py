#!/usr/bin/env python3
"""Turns one traced frame of the game into the quad table of main.lua.

    cd BLOBS && apitrace dump --blobs --calls=FIRST-LAST GAME.trace > frame.txt
    trace_quads.py frame.txt > quads.lua

FIRST-LAST are the calls of one frame at rest (from the call after a glXSwapBuffers to the
next one). The game draws with the fixed pipeline: an orthographic projection of the window,
a model-view matrix made of glLoadIdentity, glTranslatef, glScalef, glRotatef (angle 0 here)
and glMultMatrixf, and client arrays of GL_QUADS whose data apitrace writes to
blob_call<N>.bin in the working folder. Each quad comes out in window pixels (origin top left),
its texture coordinates normalised, with its four vertex colours and its texture's file.
Quads drawn with alpha 0 everywhere (texts still to fade in) are left out, as they show
nothing. The engine's own mouse pointer (texture 1, 16 x 32 pixels, made at run time) is left out: the
X server draws LOVE's.
"""
import os
import re
import struct
import sys

# Texture names in the order the game creates them (glGenTextures 3 to 17 of the trace).
TEXTURES = {3: "scene_gamescreen_atlas1", 4: "scene_gamescreen_atlas2",
            5: "scene_gamescreen_atlas3", 6: "scene_gamescreen_atlas4",
            7: "scene_gamescreen_atlas5", 8: "scene_gamescreen_atlas6",
            9: "font_55_1", 10: "font_55_2", 11: "font_54_1", 12: "font_54_2",
            13: "font_54_3", 14: "font_56_1", 15: "font_56_2", 16: "font_57_1",
            17: "font_57_2"}
WINDOW_HEIGHT = 1024


def multiply(a, b):
    # Column-major 4x4, as OpenGL keeps them: a * b.
    return [sum(a[k * 4 + r] * b[c * 4 + k] for k in range(4)) for c in range(4) for r in range(4)]


def identity():
    return [1.0 if r == c else 0.0 for c in range(4) for r in range(4)]


def numbers(text):
    return [float(x) for x in re.findall(r"-?[\d.]+(?:e-?\d+)?", text)]


def blob(call, count):
    with open("blob_call%d.bin" % call, "rb") as f:
        data = f.read()
    return struct.unpack("<%df" % (len(data) // 4), data)[:count]


def main():
    modelview = identity()
    matrix_mode = "GL_MODELVIEW"
    texture = 0
    color = (1, 1, 1, 1)
    colors_enabled = False
    pointers = {}
    stack = []
    out = []
    for line in open(sys.argv[1]):
        match = re.match(r"(\d+) (\w+)\((.*)\)", line)
        if not match:
            continue
        call, name, args = int(match.group(1)), match.group(2), match.group(3)
        if name == "glMatrixMode":
            matrix_mode = args.split("= ")[1]
        elif matrix_mode != "GL_MODELVIEW":
            continue
        elif name == "glPushMatrix":
            stack.append(modelview)
        elif name == "glPopMatrix":
            modelview = stack.pop()
        elif name == "glLoadIdentity":
            modelview = identity()
        elif name == "glTranslatef":
            x, y, z = numbers(args)
            t = identity()
            t[12:15] = [x, y, z]
            modelview = multiply(modelview, t)
        elif name == "glScalef":
            x, y, z = numbers(args)
            t = identity()
            t[0], t[5], t[10] = x, y, z
            modelview = multiply(modelview, t)
        elif name == "glRotatef":
            if numbers(args)[0] != 0:
                raise SystemExit("call %d: a rotation is not expected" % call)
        elif name == "glMultMatrixf":
            modelview = multiply(modelview, numbers(args.split("{")[1]))
        elif name == "glBindTexture":
            texture = int(numbers(args.split("texture =")[1])[0])
        elif name == "glColor4f":
            color = tuple(numbers(args))
        elif name in ("glEnableClientState", "glDisableClientState") and "COLOR" in args:
            colors_enabled = name == "glEnableClientState"
        elif name in ("glVertexPointer", "glTexCoordPointer", "glColorPointer"):
            pointers[name] = call
        elif name == "glDrawArrays":
            count = int(numbers(args.split("count =")[1])[0])
            if texture not in TEXTURES:
                continue
            if "GL_QUADS" not in args:
                raise SystemExit("call %d: only quads are expected" % call)
            vertices = blob(pointers["glVertexPointer"], count * 3)
            coords = blob(pointers["glTexCoordPointer"], count * 2)
            tints = (blob(pointers["glColorPointer"], count * 4) if colors_enabled
                     else color * count)
            for q in range(0, count, 4):
                # A quad drawn wholly transparent shows nothing: LOVE need not draw it.
                if all(tints[v * 4 + 3] == 0 for v in range(q, q + 4)):
                    continue
                quad = []
                for v in range(q, q + 4):
                    x, y, z = vertices[v * 3:v * 3 + 3]
                    m = modelview
                    wx = m[0] * x + m[4] * y + m[8] * z + m[12]
                    wy = m[1] * x + m[5] * y + m[9] * z + m[13]
                    quad.append("%g,%g, %g,%g, %g,%g,%g,%g" % (
                        wx, WINDOW_HEIGHT - wy, coords[v * 2], coords[v * 2 + 1],
                        *(round(c, 4) for c in tints[v * 4:v * 4 + 4])))
                out.append('    {"%s", %s},' % (TEXTURES[texture], ", ".join(quad)))
    print("-- The start screen at rest as the game draws it, taken from an apitrace of its frame")
    print("-- 400 by trace_quads.py (see there). Each quad: texture, then x, y, u, v, r, g, b, a")
    print("-- of its four corners, in window pixels from the top left; in the game's order.")
    print("return {")
    print("\n".join(out))
    print("}")


if __name__ == "__main__":
    main()
