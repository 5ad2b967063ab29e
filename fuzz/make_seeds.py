#!/usr/bin/env python3
"""Writes the fuzzers' seed corpus: valid and broken state blocks (seeds/state)
and the same blocks inside the whole VST3 stream a host keeps (seeds/stream).
Run it again after a change to the format; the output is committed."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
HEADER = '<?xml version="1.0" encoding="UTF-8"?> '


def settings(enable, main, sense, amount, side_chain, tag="MYPLUGINSETTINGS"):
    return (f'{HEADER}<{tag} dbEnable="{enable}" dbMain="{main}" dbSense="{sense}" '
            f'dbAmount="{amount}" dbSideChain="{side_chain}"/>')


def block(text, length=None):
    data = text.encode()
    return struct.pack("<II", 0x21324356, len(data) if length is None else length & 0xffffffff) + data + b"\0"


def compressed_int(value):
    # The framework's compressed integer: a byte count, then the value's bytes, low first.
    data = value.to_bytes(4, "little").rstrip(b"\0")
    return bytes([len(data)]) + data


def value(marker, content=b""):
    # A serialised var: its byte size (marker included), the type marker, the content.
    return compressed_int(1 + len(content)) + bytes([marker]) + content


def array_value(*elements):
    return value(7, compressed_int(len(elements)) + b"".join(elements))


TRUE, FALSE = value(2), value(3)


def private_tree(bypassed=False, bypass_value=None):
    # ValueTree "JUCEPrivateData" { Bypass: value }: type, one property, no children.
    bypass_value = (TRUE if bypassed else FALSE) if bypass_value is None else bypass_value
    return b"JUCEPrivateData\0" + b"\x01\x01" + b"Bypass\0" + bypass_value + b"\x00"


def stream(processor_block, tree=None, bypassed=False):
    tree = private_tree(bypassed) if tree is None else tree
    chunk = processor_block + b"\0" * 8 + tree + struct.pack("<Q", len(tree)) + b"JUCEPrivateData"
    header = b"VstW" + struct.pack(">III", 8, 1, int(bypassed))
    bank = (b"CcnK" + struct.pack(">I", 152 + len(chunk)) + b"FBCh"
            + struct.pack(">iIIi", 2, 0x52757A75, 0x00010100, 1) + b"\0" * 128 + struct.pack(">I", len(chunk)))
    return header + bank + chunk


BLOCKS = {
    "defaults": block(settings("1", "0.5", "0.0", "1.0", "0.0")),
    "distinct": block(settings("0", "0.123", "0.456", "0.789", "0.321")),
    "lower-case-tag": block(settings("1", "0.25", "0.75", "0.5", "1.0", tag="mypluginsettings")),
    "non-numbers": block(settings("nan", "inf", "-inf", "1e39", "abc")),
    "out-of-range": block(settings("0.7", "1.5", "-3", "0.1234", "1e-9")),
    "missing-and-extra": block(f'{HEADER}<MYPLUGINSETTINGS DBMAIN="0.9" dbSense="0.5" other="1"/>'),
    "length-beyond-data": block(settings("1", "0.2", "0.3", "0.4", "0.5"), length=100000),
    "negative-length": block(settings("1", "0.2", "0.3", "0.4", "0.5"), length=-5),
    "wrong-tag": block(settings("1", "0.2", "0.3", "0.4", "0.5", tag="OTHER")),
    "unclosed": block(f'{HEADER}<MYPLUGINSETTINGS dbMain="0.9"><child>'),
    "eight-bytes": block("")[:8],
    # Earlier findings: a lead byte at the very end (read past the text), and text
    # after a processing instruction inside the element (parser looped for ever).
    "finding-utf8-lead-byte": struct.pack("<II", 0x21324356, 0x006F008B) + b"\xc8",
    "finding-processing-instruction": block(f'{HEADER}<MYPLUGINSETTINGS dbMain="0.9"><?pi?>text</MYPLUGINSETTINGS>'),
    # An entity defined by itself (the parser's expansion overflowed the stack),
    # and a harmless one, so mutations reach both sides of the document type.
    "finding-entity-recursion": block(f'{HEADER}<!DOCTYPE d [<!ENTITY a "&&a;">]><MYPLUGINSETTINGS dbMain="&a;"/>'),
    # A fuzzer's finding as it was: character references in element content
    # that expand into markup made the parser read past the end of its text.
    "finding-character-reference-into-markup": bytes.fromhex(
        "564332218b0000003c3f786d4926232d2d303f3e203c4d59504c5547493e55474959504d5547492623782d303f3e204c"
        "3c59504d5547492c2c2c2c2c2c2c2c2c2c2c2c2c2e2c2c2c2c2c2c2c2c2c2c2c2c2c2c2c2c2c2c2c2c2c2c2c2c2c2c2c"
        "2c2c2c2c2c2c2c2c2c2c2c2623782d303f3e203c4d59504c555547493e4d613347493e5547493e204c3c59504d554749"
        "262378432d303f3e20493e204c3c59504d5547492623782d303f3e204c3c59504d5547492c2c2c2c2c2c2c2c2c2c2c2c"
        "2c2c2c2c2c2c2c2c2c2c2c2c2c2c2c2c2c2c2c2c2c2c2c2c2c2c2c2c2c2c2c2c2c2c2c2c2c2c2c2c2c2c2c2c2c2c2c2c"
        "2c2c2c2c2c2c2c2c2c2c2c2c2c2c2c323e203c00"
    ),
    "entity": block(f'{HEADER}<!DOCTYPE MYPLUGINSETTINGS [<!ENTITY v "0.9">]>'
                    '<MYPLUGINSETTINGS dbMain="&v;" dbSense="&#48;.5"/>'),
}

# Values of every kind in the private tree's "Bypass" property, read by the
# framework's var reader: numbers, text, binary data, arrays and nested arrays.
PRIVATE_VALUES = {
    "private-array": array_value(TRUE, FALSE, value(1, struct.pack("<i", 7)), value(4, struct.pack("<d", 0.5)),
                                 value(5, b"ab\0"), value(6, struct.pack("<q", -1))),
    "private-nested-arrays": array_value(array_value(array_value(array_value(TRUE), FALSE)), array_value()),
    "private-binary": value(8, bytes(range(16))),
}

STREAMS = {
    "defaults": stream(BLOCKS["defaults"]),
    "distinct-bypassed": stream(BLOCKS["distinct"], bypassed=True),
    "non-numbers": stream(BLOCKS["non-numbers"]),
    "no-private-data": stream(BLOCKS["distinct"])[:-len(private_tree()) - 31],
    "bare-block": BLOCKS["distinct"],
    "finding-entity-recursion": stream(BLOCKS["finding-entity-recursion"]),
    **{name: stream(BLOCKS["distinct"], private_tree(bypass_value=v)) for name, v in PRIVATE_VALUES.items()},
}


def write(folder, items):
    os.makedirs(folder, exist_ok=True)
    for name, data in items.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


write(os.path.join(HERE, "seeds", "state"), BLOCKS)
write(os.path.join(HERE, "seeds", "stream"), STREAMS)
