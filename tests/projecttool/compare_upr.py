"""Compares the entries of two project files with Python's own ZIP reader:
names (as stored bytes), contents and comments, each name as often as it
occurs. Prints every difference; exit status 1 when there is one.

    python3 compare_upr.py A.upr B.upr PASSWORD
"""
import sys
import zipfile


def entries(path, password):
    result = {}
    with zipfile.ZipFile(path) as z:
        for info in z.infolist():
            raw = info.filename.encode("utf-8" if info.flag_bits & 0x800 else "cp437")
            data = z.read(info, pwd=password)
            result.setdefault(raw, []).append((data, info.comment))
    return result


def main():
    a, b, password = sys.argv[1], sys.argv[2], sys.argv[3].encode("latin-1")
    left, right = entries(a, password), entries(b, password)
    differences = 0
    for name in sorted(set(left) | set(right)):
        if left.get(name) != right.get(name):
            differences += 1
            print("differs: %r: %r / %r" % (name, left.get(name, [])[:1], right.get(name, [])[:1]))
    print("%d entries compared, %d differ" % (sum(len(v) for v in left.values()), differences))
    return 1 if differences else 0


if __name__ == "__main__":
    sys.exit(main())
