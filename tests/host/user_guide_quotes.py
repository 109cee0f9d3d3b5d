#!/usr/bin/env python3
"""Every text the user guide's tables quote in double quotes is one the
program shows: found among the string literals of the resources and the
sources (adjacent literals joined, line breaks and runs of spaces read as
one space, the typographic quotes and apostrophe as in the guide). A quote
may leave out parts with "...", where the program fills in a name or an
error: each part must then be found.

usage: user_guide_quotes.py SOURCE_ROOT
"""
import pathlib
import re
import sys

SOURCE_FOLDERS = ["app", "pages", "flash", "link", "components", "portable", "res"]
TYPOGRAPHIC = {0x93: "\u201c", 0x94: "\u201d", 0x92: "\u2019"}


def decode_escapes(body):
    out = []
    i = 0
    while i < len(body):
        c = body[i]
        if c != "\\":
            out.append(c)
            i += 1
            continue
        nxt = body[i + 1]
        if nxt == "x":
            digits = re.match(r"[0-9a-fA-F]{1,2}", body[i + 2:]).group(0)
            code = int(digits, 16)
            out.append(TYPOGRAPHIC.get(code, chr(code)))
            i += 2 + len(digits)
            continue
        out.append({"r": "\r", "n": "\n", "t": "\t"}.get(nxt, nxt))
        i += 2
    return "".join(out)


def string_literals(text):
    """The program's texts in a C++ or resource file: adjacent literals joined."""
    texts = []
    joining = False
    i = 0
    while i < len(text):
        c = text[i]
        if text.startswith("//", i):
            i = text.find("\n", i)
            i = len(text) if i < 0 else i
        elif text.startswith("/*", i):
            i = text.index("*/", i) + 2
        elif c == "'":
            match = re.match(r"'(?:[^'\\\n]|\\.)*'", text[i:])
            i += len(match.group(0)) if match else 1
            joining = False
        elif c == '"':
            match = re.match(r'"((?:[^"\\\n]|\\.)*)"', text[i:])
            literal = decode_escapes(match.group(1))
            if joining:
                texts[-1] += literal
            else:
                texts.append(literal)
            joining = True
            i += len(match.group(0))
        else:
            if not c.isspace():
                joining = False
            i += 1
    return texts


def normalised(text):
    return " ".join(text.split())


def program_texts(root):
    texts = []
    for folder in SOURCE_FOLDERS:
        for path in sorted((root / folder).rglob("*")):
            if path.suffix in (".cpp", ".h", ".rc"):
                source = path.read_bytes().decode("utf-8", errors="replace")
                texts += [normalised(t) for t in string_literals(source)]
    return texts


def guide_quotes(guide):
    quotes = []
    for line in guide.splitlines():
        if line.startswith("|"):
            quotes += re.findall(r'"([^"]+)"', line)
    return quotes


def found(quote, texts):
    parts = [normalised(p) for p in quote.split("...")]
    return all(any(part in text for text in texts) for part in parts if part)


def main():
    root = pathlib.Path(sys.argv[1])
    quotes = guide_quotes((root / "docs" / "user-guide.md").read_text(encoding="utf-8"))
    texts = program_texts(root)
    missing = [q for q in quotes if not found(q, texts)]
    for quote in missing:
        print("not a text of the program: \"%s\"" % quote)
    print("%d quotes, %d not found" % (len(quotes), len(missing)))
    if len(quotes) < 10:
        print("the guide's tables quote too few of the program's texts")
        return 1
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
