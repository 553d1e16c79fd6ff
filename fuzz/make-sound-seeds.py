#!/usr/bin/env python3
"""Writes the tiny seed files of the sound fuzz targets into fuzz/corpus/wav, caf_aiff and ogg.

WAV, AIFF, AIFF-C and CAF files are assembled here byte by byte (files that ffmpeg writes are
seeded by tests/fixtures/sound/make-fixtures.py and make-ogg-fixtures.py); the Ogg Vorbis files come from a small C
program built here against libvorbisenc (Debian package libvorbis-dev).
"""
import math
import os
import struct
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))


def tone(count, channels, bits, rate=8000):
    out = b""
    for i in range(count):
        value = math.sin(2 * math.pi * 440 * i / rate)
        for c in range(channels):
            if bits == 8:
                out += bytes([int(128 + 100 * value) & 0xFF])
            else:
                sample = int(20000 * value) << (bits - 16)
                out += sample.to_bytes(bits // 8, "little", signed=True)
    return out


def riff(chunk_id, body):
    return chunk_id + struct.pack("<I", len(body)) + body


def riff_padded(chunk_id, body):
    return riff(chunk_id, body) + (b"\0" if len(body) % 2 else b"")


GUID_TAIL = bytes.fromhex("000000001000800000aa00389b71")


def wav(channels, bits, data, rate=8000, extra=b"", tag=1, sub_format=None, data_size=None,
        riff_size=None, magic=b"RIFF"):
    block = channels * bits // 8
    fmt = struct.pack("<HHIIHH", tag, channels, rate, rate * block, block, bits)
    if sub_format is not None:
        fmt += struct.pack("<HHIH", 22, bits, 3 if channels == 2 else 4, sub_format) + GUID_TAIL
    size = len(data) if data_size is None else data_size
    chunks = extra + riff(b"fmt ", fmt) + b"data" + struct.pack("<I", size) + data
    size = len(chunks) + 4 if riff_size is None else riff_size
    return magic + struct.pack("<I", size) + b"WAVE" + chunks


def floats(count, fmt, scale=1.4):
    return b"".join(struct.pack(fmt, scale * math.sin(2 * math.pi * 440 * i / 8000))
                    for i in range(count))


def rf64(data, data_size):
    ds64 = struct.pack("<QQQI", 0, data_size, 0, 0)
    return wav(1, 16, data, extra=riff(b"ds64", ds64), data_size=0xFFFFFFFF,
               riff_size=0xFFFFFFFF, magic=b"RF64")


def extended(value):
    exponent = math.frexp(value)[1]
    mantissa = int(math.ldexp(math.frexp(value)[0], 64))
    return struct.pack(">HQ", exponent - 1 + 16383, mantissa)


def aiff(channels, bits, big_endian_data, rate=8000, offset=0, compression=None, extra=b""):
    width = {b"fl32": 4, b"fl64": 8}.get(compression, (bits + 7) // 8)
    frames = len(big_endian_data) // (channels * width)
    comm = struct.pack(">HIH", channels, frames, bits) + extended(rate)
    if compression is not None:
        comm += compression + b"\x00\x00"
    ssnd = struct.pack(">II", offset, 0) + b"\x00" * offset + big_endian_data
    chunks = extra + b"COMM" + struct.pack(">I", len(comm)) + comm
    chunks += b"SSND" + struct.pack(">I", len(ssnd)) + ssnd
    form = b"AIFF" if compression is None else b"AIFC"
    return b"FORM" + struct.pack(">I", len(chunks) + 4) + form + chunks


def caf(format_id, flags, frames_per_packet, channels, bits, audio, rate=8000.0, data_size=None):
    desc = struct.pack(">d4sIIIII", rate, format_id, flags, 0, frames_per_packet, channels, bits)
    body = struct.pack(">I", 0) + audio
    size = len(body) if data_size is None else data_size
    return (b"caff" + struct.pack(">HH", 1, 0) + b"desc" + struct.pack(">q", len(desc)) + desc +
            b"data" + struct.pack(">q", size) + body)


def ima_packets(channels, packets):
    out = b""
    for p in range(packets):
        for c in range(channels):
            out += struct.pack(">H", ((p * 300) & 0xFF80) | (p * 7 % 89))
            out += bytes((i * 37 + c * 11 + p) & 0xFF for i in range(32))
    return out


def wav_seeds():
    return {
        "mono16.wav": wav(1, 16, tone(40, 1, 16)),
        "stereo8.wav": wav(2, 8, tone(30, 2, 8)),
        "mono24.wav": wav(1, 24, tone(20, 1, 24), extra=riff(b"LIST", b"INFOabc")),
        "stereo32.wav": wav(2, 32, tone(10, 2, 32)),
        "float32.wav": wav(1, 32, floats(20, "<f"), tag=3),
        "float64-extensible.wav": wav(2, 64, floats(20, "<d"), tag=0xFFFE, sub_format=3),
        "pcm24-extensible.wav": wav(1, 24, tone(10, 1, 24), tag=0xFFFE, sub_format=1),
        "mulaw.wav": wav(1, 8, bytes(range(40)), tag=7),
        "streamed.wav": wav(1, 16, tone(20, 1, 16), data_size=0, riff_size=0),
        "rf64.wav": rf64(tone(20, 1, 16) + riff(b"LIST", b"INFO"), 40),
        "odd-padded.wav": wav(1, 16, tone(20, 1, 16), extra=riff_padded(b"LIST", b"INFOx")),
        "odd-unpadded.wav": wav(1, 8, tone(65, 1, 8), extra=riff(b"LIST", b"INFOx")),
    }


def caf_aiff_seeds():
    be16 = bytes(b for i in range(0, 80, 2) for b in tone(40, 1, 16)[i:i + 2][::-1])
    return {
        "mono16.aiff": aiff(1, 16, be16),
        "stereo8.aiff": aiff(2, 8, bytes((b - 128) & 0xFF for b in tone(20, 2, 8))),
        "offset24.aiff": aiff(1, 24, bytes(range(30)), offset=4),
        "lpcm16be.caf": caf(b"lpcm", 0, 1, 1, 16, be16),
        "lpcm24le.caf": caf(b"lpcm", 2, 1, 2, 24, tone(10, 2, 24), data_size=-1),
        "lpcm8.caf": caf(b"lpcm", 4, 1, 1, 8, bytes(range(0, 256, 8))),
        "lpcm8-unflagged.caf": caf(b"lpcm", 0, 1, 1, 8, bytes(range(0, 256, 8))),
        "sowt.aifc": aiff(1, 16, tone(40, 1, 16), compression=b"sowt"),
        "fl32.aifc": aiff(2, 32, floats(20, ">f"), compression=b"fl32"),
        "fl64.aifc": aiff(1, 64, floats(20, ">d"), compression=b"fl64"),
        "raw.aifc": aiff(1, 8, tone(30, 1, 8), compression=b"raw "),
        "ulaw.aifc": aiff(1, 16, bytes(40), compression=b"ulaw"),
        "odd-padded.aiff": aiff(1, 16, be16, extra=b"NAME" + struct.pack(">I", 3) + b"abc\0"),
        "odd-unpadded.aiff": aiff(1, 16, be16, extra=b"NAME" + struct.pack(">I", 3) + b"abc"),
        "ima4-mono.caf": caf(b"ima4", 0, 64, 1, 0, ima_packets(1, 3)),
        "ima4-stereo.caf": caf(b"ima4", 0, 64, 2, 0, ima_packets(2, 2)),
    }


ENCODER = r"""
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <vorbis/vorbisenc.h>
int main(int argc, char** argv) {
    int channels = atoi(argv[1]), rate = atoi(argv[2]), frames = atoi(argv[3]);
    vorbis_info vi; vorbis_comment vc; vorbis_dsp_state vd; vorbis_block vb;
    ogg_stream_state os; ogg_page og; ogg_packet op, h1, h2, h3;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, channels, rate, 0.0f)) return 1;
    vorbis_comment_init(&vc); vorbis_analysis_init(&vd, &vi); vorbis_block_init(&vd, &vb);
    ogg_stream_init(&os, argc > 4 ? atoi(argv[4]) : 7);
    vorbis_analysis_headerout(&vd, &vc, &h1, &h2, &h3);
    ogg_stream_packetin(&os, &h1); ogg_stream_packetin(&os, &h2); ogg_stream_packetin(&os, &h3);
    while (ogg_stream_flush(&os, &og)) { fwrite(og.header, 1, og.header_len, stdout); fwrite(og.body, 1, og.body_len, stdout); }
    float** buffer = vorbis_analysis_buffer(&vd, frames);
    for (int i = 0; i < frames; i++)
        for (int c = 0; c < channels; c++) buffer[c][i] = 0.5f * sinf(6.2831853f * 440 * i / rate);
    vorbis_analysis_wrote(&vd, frames);
    vorbis_analysis_wrote(&vd, 0);
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
        vorbis_analysis(&vb, NULL); vorbis_bitrate_addblock(&vb);
        while (vorbis_bitrate_flushpacket(&vd, &op)) {
            ogg_stream_packetin(&os, &op);
            while (ogg_stream_pageout(&os, &og)) { fwrite(og.header, 1, og.header_len, stdout); fwrite(og.body, 1, og.body_len, stdout); }
        }
    }
    while (ogg_stream_flush(&os, &og)) { fwrite(og.header, 1, og.header_len, stdout); fwrite(og.body, 1, og.body_len, stdout); }
    return 0;
}
"""


def ogg_seeds():
    seeds = {}
    with tempfile.TemporaryDirectory() as work:
        source = os.path.join(work, "encode.c")
        program = os.path.join(work, "encode")
        with open(source, "w") as f:
            f.write(ENCODER)
        subprocess.run(["cc", source, "-o", program, "-lvorbisenc", "-lvorbis", "-logg", "-lm"],
                       check=True)
        def encode(*arguments):
            return subprocess.run([program] + list(arguments), check=True,
                                  capture_output=True).stdout
        seeds["mono-8k.ogg"] = encode("1", "8000", "400")
        seeds["stereo-11k.ogg"] = encode("2", "11025", "300")
        # Chained files: streams of different layouts one after the other, each with a serial
        # number of its own.
        seeds["chained-mono-stereo.ogg"] = encode("1", "8000", "200", "7") + encode(
            "2", "8000", "150", "8")
        seeds["chained-stereo-mono-stereo.ogg"] = (encode("2", "8000", "100", "7") +
                                                   encode("1", "8000", "100", "8") +
                                                   encode("2", "8000", "100", "9"))
    return seeds


def write(folder, seeds):
    os.makedirs(folder, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    write(os.path.join(HERE, "corpus", "wav"), wav_seeds())
    write(os.path.join(HERE, "corpus", "caf_aiff"), caf_aiff_seeds())
    write(os.path.join(HERE, "corpus", "ogg"), ogg_seeds())
