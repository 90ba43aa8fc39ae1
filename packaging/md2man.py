#!/usr/bin/env python3
"""Writes a manual page from sections of a Markdown file (the README), so the
page and the README are one text.

  md2man.py --source README.md --name krokownik --summary "..." \
      --take "What it is=DESCRIPTION" --take "Running an update" \
      [--replace OLD=NEW ...] [--see-also "krokownik-project(1)"] --output krokownik.1.gz

A taken section runs to the next heading of its level or above; its own
subheadings become .SH when written in capitals, .SS otherwise. Code blocks
stay as they are, tables become tagged paragraphs. An output ending in .gz
is compressed as Debian wants manual pages (-9, no name, no time stamp).
"""

import argparse
import gzip
import io
import re
import sys


def roff_escape(text):
    return text.replace("\\", "\\e")


def inline(text):
    """Markdown inline marks to roff fonts, in a paragraph or a table cell."""
    out = []
    pos = 0
    for m in re.finditer(r"`([^`]+)`|\*\*([^*]+)\*\*|\[([^\]]+)\]\(([^)]+)\)", text):
        out.append(roff_escape(text[pos:m.start()]))
        if m.group(1) is not None:
            out.append("\\fB" + roff_escape(m.group(1)).replace("-", "\\-") + "\\fR")
        elif m.group(2) is not None:
            out.append("\\fB" + roff_escape(m.group(2)) + "\\fR")
        else:
            out.append(inline(m.group(3)))
        pos = m.end()
    out.append(roff_escape(text[pos:]))
    return "".join(out)


def text_lines(text):
    """A filled text: no line may start with a control character."""
    lines = []
    for line in text.split("\n"):
        line = line.strip()
        if line.startswith((".", "'")):
            line = "\\&" + line
        lines.append(line)
    return "\n".join(lines)


def table_cells(line):
    return [c.strip() for c in line.strip().strip("|").split("|")]


def is_rule(line):
    return re.fullmatch(r"\|?[\s:|-]+\|?", line.strip()) is not None and "-" in line


def blocks_to_roff(lines):
    out = []
    i = 0
    n = len(lines)
    while i < n:
        line = lines[i]
        if not line.strip():
            i += 1
            continue
        if line.startswith("```"):
            i += 1
            code = []
            while i < n and not lines[i].startswith("```"):
                code.append(lines[i])
                i += 1
            i += 1
            out.append(code_block(code))
            continue
        if line.startswith("    "):
            code = []
            while i < n and (lines[i].startswith("    ") or not lines[i].strip()):
                code.append(lines[i][4:])
                i += 1
            while code and not code[-1].strip():
                code.pop()
            out.append(code_block(code))
            continue
        if line.lstrip().startswith("|"):
            rows = []
            while i < n and lines[i].lstrip().startswith("|"):
                rows.append(lines[i])
                i += 1
            out.append(table(rows))
            continue
        item = re.match(r"(\d+\.|[-*]) (.*)", line)
        if item:
            text = [item.group(2)]
            i += 1
            while i < n and lines[i].strip() and lines[i].startswith("   "):
                text.append(lines[i])
                i += 1
            mark = item.group(1)
            tag = "\\(bu" if mark in ("-", "*") else mark
            out.append('.IP "%s" 4\n%s' % (tag, text_lines(inline("\n".join(text)))))
            continue
        para = []
        while (i < n and lines[i].strip() and not lines[i].startswith("    ")
               and not lines[i].lstrip().startswith("|") and not lines[i].startswith("```")
               and not (para and re.match(r"(\d+\.|[-*]) ", lines[i]))):
            para.append(lines[i])
            i += 1
        out.append(".PP\n" + text_lines(inline("\n".join(para))))
    return "\n".join(out)


def code_block(code):
    body = []
    for line in code:
        line = roff_escape(line)
        if line.startswith((".", "'")):
            line = "\\&" + line
        body.append(line)
    return ".PP\n.RS 4\n.nf\n" + "\n".join(body) + "\n.fi\n.RE"


def table(rows):
    rows = [r for r in rows if not is_rule(r)]
    body = rows[1:] if len(rows) > 1 else rows
    out = []
    for row in body:
        cells = table_cells(row)
        tag = inline(cells[0])
        middle = [c for c in cells[1:-1] if c]
        if middle:
            tag += " " + " ".join("\\fI" + inline(c) + "\\fR" for c in middle)
        text = inline(cells[-1]) if len(cells) > 1 else ""
        out.append('.TP\n%s\n%s' % (text_lines(tag), text_lines(text)))
    return "\n".join(out)


def heading(line):
    m = re.match(r"(#+)\s+(.*?)\s*$", line)
    return (len(m.group(1)), m.group(2)) if m else None


def take_section(lines, name):
    for start, line in enumerate(lines):
        h = heading(line)
        if h and h[1] == name:
            level = h[0]
            end = start + 1
            while end < len(lines):
                h2 = heading(lines[end])
                if h2 and h2[0] <= level:
                    break
                end += 1
            return level, lines[start + 1:end]
    sys.exit("md2man: no section \"%s\"" % name)


def section_to_roff(lines, level, title):
    """The section's own text under title, then each subheading."""
    parts = []
    current_title, current_kind, current = title, "SH", []
    in_code = False
    for line in lines:
        if line.startswith("```"):
            in_code = not in_code
        h = None if in_code else heading(line)
        if h and h[0] > level:
            parts.append((current_kind, current_title, current))
            sub = h[1]
            current_kind = "SH" if sub.upper() == sub else "SS"
            current_title, current = sub, []
        else:
            current.append(line)
    parts.append((current_kind, current_title, current))
    return parts


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--source", required=True)
    ap.add_argument("--name", required=True)
    ap.add_argument("--section", default="1")
    ap.add_argument("--summary", required=True)
    ap.add_argument("--version", default="")
    ap.add_argument("--take", action="append", default=[])
    ap.add_argument("--first", action="append", default=[],
                    help="a .SH title moved right after NAME (SYNOPSIS)")
    ap.add_argument("--replace", action="append", default=[])
    ap.add_argument("--see-also", action="append", default=[])
    ap.add_argument("--output", required=True)
    args = ap.parse_args()

    with open(args.source, encoding="utf-8") as f:
        lines = f.read().split("\n")

    parts = []
    for take in args.take:
        name, _, title = take.partition("=")
        level, body = take_section(lines, name)
        text = "\n".join(body)
        for rep in args.replace:
            old, _, new = rep.partition("=")
            text = text.replace(old, new)
        parts += section_to_roff(text.split("\n"), level, title or name.upper())
    for first in reversed(args.first):
        hoisted = [p for p in parts if p[0] == "SH" and p[1] == first]
        parts = hoisted + [p for p in parts if p not in hoisted]

    page = ['.TH %s %s "" "%s" "User Commands"' % (args.name.upper().replace("-", "\\-"), args.section,
                                                   args.version),
            ".SH NAME",
            "%s \\- %s" % (args.name.replace("-", "\\-"), roff_escape(args.summary))]
    for kind, title, body in parts:
        content = blocks_to_roff(body)
        if not content and kind == "SH":
            continue
        page.append('.%s "%s"' % (kind, roff_escape(title)))
        if content:
            page.append(content)
    if args.see_also:
        page.append(".SH \"SEE ALSO\"")
        page.append(",\n".join(inline(s) for s in args.see_also))
    data = ("\n".join(page) + "\n").encode("utf-8")

    if args.output.endswith(".gz"):
        buf = io.BytesIO()
        with gzip.GzipFile(filename="", mode="wb", fileobj=buf, compresslevel=9, mtime=0) as gz:
            gz.write(data)
        data = buf.getvalue()
    with open(args.output, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
