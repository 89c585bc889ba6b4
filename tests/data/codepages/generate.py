#!/usr/bin/env python3
"""Writes the code-page tables the conversion tests compare against.

Each table comes from Python's own codec for the code page, independent of
ICU, on which the conversions run. Run it from anywhere; it rewrites the
NNN.txt files beside it (NNN: the Windows code page number):

    python3 tests/data/codepages/generate.py

A table has one line per byte value:
    BB U+XXXX   the byte alone decodes to that character
    BB lead     the byte starts a two-byte character
    BB --       the byte is not defined
and then a line "encode U+XXXX BB" (or "encode U+XXXX --") for every
character whose single-byte encoding is not what the byte lines imply.
Where the conversions deliberately differ from these tables is listed, with
the reason, in differences.txt.
"""
import codecs
import os
import sys

# Windows code page number -> Python codec.
CODECS = {
    37: "cp037", 437: "cp437", 500: "cp500", 720: "cp720", 737: "cp737",
    775: "cp775", 850: "cp850", 852: "cp852", 855: "cp855", 857: "cp857",
    858: "cp858", 860: "cp860", 861: "cp861", 862: "cp862", 863: "cp863",
    864: "cp864", 865: "cp865", 866: "cp866", 869: "cp869", 874: "cp874",
    875: "cp875", 932: "cp932", 936: "gbk", 949: "cp949", 950: "cp950",
    1026: "cp1026", 1140: "cp1140", 1250: "cp1250", 1251: "cp1251",
    1252: "cp1252", 1253: "cp1253", 1254: "cp1254", 1255: "cp1255",
    1256: "cp1256", 1257: "cp1257", 1258: "cp1258", 10000: "mac_roman",
    10006: "mac_greek", 10007: "mac_cyrillic", 10029: "mac_latin2",
    10081: "mac_turkish", 20127: "ascii", 20866: "koi8_r", 21866: "koi8_u",
    28591: "latin_1", 28592: "iso8859_2", 28593: "iso8859_3",
    28594: "iso8859_4", 28595: "iso8859_5", 28596: "iso8859_6",
    28597: "iso8859_7", 28598: "iso8859_8", 28599: "iso8859_9",
    28603: "iso8859_13", 28605: "iso8859_15", 54936: "gb18030",
}


def decode(codec, data):
    try:
        return data.decode(codec)
    except UnicodeDecodeError:
        return None


def byte_line(codec, b):
    text = decode(codec, bytes([b]))
    if text is not None and len(text) == 1:
        return "%02X U+%04X" % (b, ord(text))
    # A lead byte: some second byte completes a character with it.
    for trail in range(0x30, 0x100):
        text = decode(codec, bytes([b, trail]))
        if text is not None and len(text) == 1:
            return "%02X lead" % b
    return "%02X --" % b


def single_byte_encodings(codec):
    found = {}
    for c in range(0x10000):
        if 0xD800 <= c < 0xE000:
            continue
        try:
            encoded = chr(c).encode(codec)
        except UnicodeEncodeError:
            continue
        if len(encoded) == 1:
            found[c] = encoded[0]
    return found


def table(number, codec):
    lines = ["# Code page %d from Python %d.%d's codec %s (generate.py)."
             % (number, sys.version_info[0], sys.version_info[1], codecs.lookup(codec).name)]
    implied = {}
    for b in range(256):
        line = byte_line(codec, b)
        lines.append(line)
        if "U+" in line:
            implied.setdefault(int(line[5:], 16), b)
    actual = single_byte_encodings(codec)
    for c in sorted(set(implied) | set(actual)):
        if implied.get(c) != actual.get(c):
            target = "%02X" % actual[c] if c in actual else "--"
            lines.append("encode U+%04X %s" % (c, target))
    return "\n".join(lines) + "\n"


def main():
    folder = os.path.dirname(os.path.abspath(__file__))
    for number, codec in sorted(CODECS.items()):
        with open(os.path.join(folder, "%d.txt" % number), "w") as out:
            out.write(table(number, codec))


if __name__ == "__main__":
    main()
