#!/usr/bin/env python3
"""Lists the longest function bodies under src/, in lines from the line of
the opening brace's signature to the closing brace.  A function is a brace
block at file scope (or inside a namespace or a class) whose header ends in
`)`, optionally followed by const, noexcept, override or a return type.
Usage: function_sizes.py [SRC_DIR] [N]
"""
import os
import re
import sys


def strip(text):
    """Blanks comments, strings and character literals, keeping newlines."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append("".join(ch if ch == "\n" else " " for ch in text[i:j]))
            i = j
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            out.append(c + " " * (j - i - 1) + c)
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


HEADER_END = re.compile(r"\)\s*(const|noexcept|override|final|mutable|->\s*[\w:<>&*\s]+)*\s*$")
SCOPE = re.compile(r"\b(namespace|extern\s+\"C\"|struct|class|union)\b[^;{}()]*$")


def functions(path):
    text = strip(open(path, encoding="utf-8").read())
    found = []
    stack = []  # (kind, start offset)
    last = 0
    for m in re.finditer(r"[{};]", text):
        ch = m.group()
        if ch == ";":
            last = m.end()
            continue
        if ch == "{":
            head = text[last:m.start()]
            inside_function = any(k == "function" or k == "block" for k, _ in stack)
            if inside_function:
                kind = "block"
            elif SCOPE.search(head.strip()):
                kind = "scope"
            elif HEADER_END.search(head.strip()):
                kind = "function"
            else:
                kind = "block"
            start = last + len(head) - len(head.lstrip())
            stack.append((kind, start))
            last = m.end()
        else:
            if stack:
                kind, start = stack.pop()
                if kind == "function":
                    first = text.count("\n", 0, start) + 1
                    end = text.count("\n", 0, m.start()) + 1
                    name = re.findall(r"([~\w:]+)\s*\(", text[start:m.start()])
                    found.append((end - first + 1, name[0] if name else "?", path, first))
            last = m.end()
    return found


def main():
    src = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..", "src")
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 10
    all_functions = []
    for root, _dirs, files in os.walk(src):
        for name in files:
            if name.endswith((".cpp", ".h")):
                all_functions += functions(os.path.join(root, name))
    all_functions.sort(reverse=True)
    for lines, name, path, first in all_functions[:count]:
        print(f"{lines:5d}  {name}  {os.path.relpath(path, src)}:{first}")


if __name__ == "__main__":
    main()
