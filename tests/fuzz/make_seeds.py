#!/usr/bin/env python3
"""Writes the seed corpus of every fuzz target into DIR/<target>/, from the project's own
fixtures: the example tables (cut to their first records, with the memo blocks those
records use), a memory-variable file like the one the tests restore, and the expression,
colour, picture and structure texts the tests use.

usage: make_seeds.py DIR EXAMPLES_DIR
"""
import os
import struct
import sys


def two_parts(first, second):
    return struct.pack("<H", len(first)) + first + second


def cut_table(dbf, records=4):
    """The table's header and its first records, counted as the table's records."""
    header_length, record_length = struct.unpack_from("<HH", dbf, 8)
    count = min(records, struct.unpack_from("<I", dbf, 4)[0])
    head = bytearray(dbf[:header_length])
    struct.pack_into("<I", head, 4, count)
    body = dbf[header_length:header_length + count * record_length]
    return bytes(head) + body + b"\x1a", header_length, record_length, count


def memo_blocks(table, header_length, record_length, count):
    """The highest memo block number the records' memo fields hold."""
    fields, at, offset = [], 32, 1
    while at + 32 <= header_length and table[at] not in (0x0D, 0x0A):
        kind, width = chr(table[at + 11]), table[at + 16]
        fields.append((kind, offset, width))
        offset += width
        at += 32
    highest = 0
    for r in range(count):
        rec = table[header_length + r * record_length:]
        for kind, off, width in fields:
            text = rec[off:off + width].strip(b" \0")
            if kind == "M" and text.isdigit():
                highest = max(highest, int(text))
    return highest


def table_seeds(examples):
    seeds = {}
    for name in sorted(os.listdir(examples)):
        if not name.upper().endswith(".DBF"):
            continue
        with open(os.path.join(examples, name), "rb") as f:
            table, header_length, record_length, count = cut_table(f.read())
        memo = b""
        stem = os.path.join(examples, name[:-4])
        for ext in (".DBT", ".dbt"):
            if os.path.exists(stem + ext):
                blocks = memo_blocks(table, header_length, record_length, count) + 2
                with open(stem + ext, "rb") as f:
                    memo = f.read(512 * min(blocks, 8))
        seeds[name] = two_parts(table, memo)
        if memo:
            seeds[name + ".nomemo"] = two_parts(table, b"")
    return seeds


def mem_entry(name, kind, length, decimals, data):
    e = bytearray(32)
    e[:len(name)] = name.encode()
    e[11] = ord(kind) | 0x80
    e[16] = length
    e[17] = decimals
    return bytes(e) + data


def mem_seeds():
    def text(name, value):
        return mem_entry(name, "C", len(value) + 1, 0, value.encode() + b"\0")
    looks = (text("C_NORMCOL", "W+/B") + text("C_BOXCOL", "GR+/B,N/W") +
             mem_entry("C_SHADPOS", "N", 10, 0, struct.pack("<d", 3)) +
             mem_entry("PRICE", "N", 8, 2, struct.pack("<d", -12.5)) +
             mem_entry("BORN", "D", 8, 0, struct.pack("<d", 2448637)) +
             mem_entry("C_XPLODE", "L", 1, 0, b"\1") + b"\x1a")
    return {"colors.mem": looks, "one.mem": text("C_NORMCOL", "W/N") + b"\x1a", "empty.mem": b"\x1a"}


def index_file(expression, numeric, key_length, keys):
    """An index of (key, record number) entries in key order: one leaf, or leaves under
    one root node, laid out as the runtime writes them."""
    entry = (key_length + 8 + 3) & ~3
    fit = (512 - 4) // entry

    def node(entries, children=None):
        b = bytearray(512)
        struct.pack_into("<I", b, 0, len(entries) if children is None else len(children) - 1)
        for i, (key, recno) in enumerate(entries):
            struct.pack_into("<II", b, 4 + i * entry, children[i] if children else 0, recno)
            b[4 + i * entry + 8:4 + i * entry + 8 + key_length] = key
        if children:
            struct.pack_into("<I", b, 4 + (len(children) - 1) * entry, children[-1])
        return bytes(b)

    def encode(k):
        return struct.pack("<d", k) if numeric else k.encode().ljust(key_length)[:key_length]

    entries = [(encode(k), r) for r, k in sorted(enumerate(keys, 1), key=lambda e: (e[1], e[0]))]
    leaves = [entries[i:i + fit] for i in range(0, len(entries), fit)] or [[]]
    blocks = [node(leaf) for leaf in leaves]
    root = 1
    if len(leaves) > 1:
        bounds = [leaf[-1] for leaf in leaves[:-1]]
        blocks.append(node(bounds, children=list(range(1, len(leaves) + 1))))
        root = len(blocks)
    head = bytearray(512)
    struct.pack_into("<IIIHHHH", head, 0, root, len(blocks) + 1, 0, key_length, fit,
                     1 if numeric else 0, entry)
    head[24:24 + len(expression)] = expression.encode()
    return bytes(head) + b"".join(blocks)


def index_seeds():
    names = ["SMITH", "EDNA", "ED", "ALFRED", "ZOE", "ED", "BOB", "CAROL", "DAN", "EVE"]
    return {
        "name.ndx": index_file("NAME", False, 10, names[:3]),
        "upper.ndx": index_file("UPPER(NAME)", False, 100, names),
        "amount.ndx": index_file("AMOUNT", True, 8, [12.5, -3, 7]),
        "born.ndx": index_file("BORN", True, 8, [2436632.0, 0.0, 2451911.0]),
        "empty.ndx": index_file("NAME+STR(AMOUNT)", False, 18, []),
    }


EXPRESSIONS = [
    'NAME="SMITH"', 'NAME=="SMITH"', '"ABC">"AB"', "NAME = 'SMITH' .AND. AMOUNT > 1",
    "UPPER(TRIM(NAME)) $ 'SMITH EDWARDS'", "DTOC(BORN) + ' ' + DTOS(BORN)", "&Q", "&SELF",
    'TYPE("NAME")', "STR(AMOUNT, 10, 2)", 'SUBSTR(NAME, 2, 3) + LEFT("abc", 1)',
    'CTOD("01/15/92") - 30', "A[2]", "NOTES", "DELETED() .OR. EOF() .OR. BOF()",
    'TRANSFORM(AMOUNT, "@Z 999.99")', 'VAL("12.5e3")', 'REPLICATE("x", 300)',
    'STRTRAN(NAME, "S", "ss")', "M->NAME", "ROUND(1/3, 2)", ".NOT. ACTIVE", "MOD(-7, 3)",
    "RECNO() + LASTREC() * FCOUNT()", 'FIELD(1) + ALIAS()', "N ^ 2 ** 0.5", "-(-AMOUNT)",
    'STUFF("abcdef", 2, 3, "XY")', "SOUNDEX(NAME) = SOUNDEX('Smyth')",
    "YEAR(DATE()) > 1900 .AND. MONTH(BORN) < 13", "MAX(AMOUNT, N) + MIN(1, 2)",
    'AT("MI", NAME) > 0', "ASC(CHR(65)) = 65", "NOSUCHFN(1)", "(((1)))", "1 +", '"open',
    # Around the nesting limit of 500 levels, and texts that TYPE() compiles inside others.
    "(" * 499 + "1" + ")" * 499, "-" * 501 + "1", ".NOT." * 300 + "ACTIVE", "1" + "+1" * 510,
    "ABS(" * 260 + "-N" + ")" * 260, "TYPE(\"TYPE('TYPE([NAME])')\")",
]
COLOURS = ["W+/B,N/W,,,GR+/BG", "w/n*,+n/w", "X/X,I", "R*/GB+,U", "", "W/B,GR+/R,,,BG+/N",
           ",/B", "N/W,W/N,W/N,W/N,W/N,GR/B", "BG+*/RB"]
PICTURES = [("@KS30", b"\0" + b"some text"), ("@R! 999-99", b"\0" + b"12345"),
            ("@Z 999", b"\x01" + struct.pack("<d", 0)), ("@B 9999", b"\x01" + struct.pack("<d", 12)),
            ("999,999.99", b"\x02" + struct.pack("<d", -1234.5)), ("!!-XX", b"\0abcdef"),
            ("@R (999) 999-9999", b"\0" + b"1234567890"), ("Y", b"\x04"), ("L", b"\x44"),
            ("@D", b"\x03\x5c"), ("@E", b"\x03\x10"), ("##.#", b"\x07" + struct.pack("<d", 9.95)),
            ("@S5 XXXXXXXXXX", b"\x05long memo text")]
STRUCTURES = ["DBF,C,12:DES,C,30:FQUERY,C,220", "NAME,C,20:BORN,D:PAID,L:NOTE,M:SUM,N,10,2",
              "born,d,3,2:paid,l,9:note,m,4:name,c,5,3", "A,X,5:B,C,5:C, C,5",
              "A,CN,5:B,ND,4,1:C,NC,4", "A,C,5:", "A,C,5:   :B,C,6",
              "LONGFIELDNAME,C, 7x:N,N,6,2.", "A,C,254:B,N,19,17", "A,N,999,-5"]


def main():
    out, examples = sys.argv[1], sys.argv[2]
    corpora = {
        "dbf_table_fuzz": table_seeds(examples),
        "mem_file_fuzz": mem_seeds(),
        "ndx_fuzz": index_seeds(),
        "expr_fuzz": {f"e{i}": s.encode("cp437") for i, s in enumerate(EXPRESSIONS)},
        "color_fuzz": {f"c{i}": s.encode() for i, s in enumerate(COLOURS)},
        "picture_fuzz": {f"p{i}": two_parts(p.encode(), v) for i, (p, v) in enumerate(PICTURES)},
        "blddbf_fuzz": {f"s{i}": s.encode() for i, s in enumerate(STRUCTURES)},
    }
    for target, seeds in corpora.items():
        os.makedirs(os.path.join(out, target), exist_ok=True)
        for name, data in seeds.items():
            with open(os.path.join(out, target, name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
