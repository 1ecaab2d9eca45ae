#!/usr/bin/env python3
"""A parse check of our own for udev rule files (Debian 12's udevadm has no
verify command), plus the checks that matter for the card's rule.

    udev_rule_check.py <file.rules> <settings/DeviceIds.h>

Syntax, as udev(7) describes it: a rule is one line (a backslash at the end
continues it) of comma-separated KEY[{attribute}] OPERATOR "value" pairs;
'#' starts a comment line. Match keys take == and !=, assignment keys take =,
+=, -= and :=; some keys are only one of the two, some need an attribute in
braces and some must not have one.

For the card: a rule on SUBSYSTEM=="hidraw" that finds the USB ids through
ATTRS{idVendor} / ATTRS{idProduct} (a hidraw node's own device has no USB ids),
in lower-case four-digit hex equal to the program's defaults, and adds
TAG+="uaccess"; the file name sorts before 73-seat-late.rules."""
import os
import re
import sys

MATCH_OPS = {"==", "!="}
ASSIGN_OPS = {"=", "+=", "-=", ":="}

# key: (may match, may assign, attribute: "required" / "optional" / "none")
KEYS = {
    "ACTION": (True, False, "none"),
    "DEVPATH": (True, False, "none"),
    "KERNEL": (True, False, "none"),
    "KERNELS": (True, False, "none"),
    "SUBSYSTEM": (True, False, "none"),
    "SUBSYSTEMS": (True, False, "none"),
    "DRIVER": (True, False, "none"),
    "DRIVERS": (True, False, "none"),
    "ATTRS": (True, False, "required"),
    "TAGS": (True, False, "none"),
    "CONST": (True, False, "required"),
    "TEST": (True, False, "optional"),
    "PROGRAM": (True, False, "none"),
    "RESULT": (True, False, "none"),
    "NAME": (True, True, "none"),
    "SYMLINK": (True, True, "none"),
    "ATTR": (True, True, "required"),
    "SYSCTL": (True, True, "required"),
    "ENV": (True, True, "required"),
    "TAG": (True, True, "none"),
    "OWNER": (False, True, "none"),
    "GROUP": (False, True, "none"),
    "MODE": (False, True, "none"),
    "SECLABEL": (False, True, "required"),
    "RUN": (False, True, "optional"),
    "LABEL": (False, True, "none"),
    "GOTO": (False, True, "none"),
    "IMPORT": (False, True, "required"),
    "OPTIONS": (False, True, "none"),
}

PAIR = re.compile(r'\s*([A-Z]+)(?:\{([^{}"]*)\})?\s*(==|!=|\+=|-=|:=|=)\s*"((?:[^"\\]|\\.)*)"\s*')


def parse_line(text):
    """The (key, attribute, operator, value) tuples of one rule line; raises
    ValueError naming what is wrong."""
    pairs = []
    pos = 0
    while True:
        m = PAIR.match(text, pos)
        if not m:
            raise ValueError("expected KEY OPERATOR \"value\" at column %d: %r" % (pos + 1, text[pos:]))
        key, attr, op, value = m.groups()
        if key not in KEYS:
            raise ValueError("unknown key %s" % key)
        may_match, may_assign, attr_rule = KEYS[key]
        if op in MATCH_OPS and not may_match:
            raise ValueError("%s cannot be matched (%s)" % (key, op))
        if op in ASSIGN_OPS and not may_assign:
            raise ValueError("%s cannot be assigned (%s)" % (key, op))
        if attr_rule == "required" and not attr:
            raise ValueError("%s needs an attribute in braces" % key)
        if attr_rule == "none" and attr is not None:
            raise ValueError("%s takes no attribute" % key)
        pairs.append((key, attr, op, value))
        pos = m.end()
        if pos == len(text):
            return pairs
        if text[pos] != ",":
            raise ValueError("expected ',' at column %d: %r" % (pos + 1, text[pos:]))
        pos += 1


def parse_rules(content):
    """A list of (line number, pairs); raises ValueError("line N: ...")."""
    rules = []
    pending = ""
    start = 0
    lines = content.split("\n")
    if lines and lines[-1] == "":
        lines.pop()  # the end of the last line, not a line of its own
    for number, raw in enumerate(lines, 1):
        line = raw.rstrip("\r")
        if not pending:
            start = number
            if not line.strip() or line.lstrip().startswith("#"):
                continue
        if line.endswith("\\"):
            pending += line[:-1]
            continue
        text = (pending + line).strip()
        pending = ""
        try:
            rules.append((start, parse_line(text)))
        except ValueError as error:
            raise ValueError("line %d: %s" % (start, error)) from None
    if pending:
        raise ValueError("line %d: continued past the end of the file" % start)
    return rules


def default_ids(device_ids_header):
    """The card's default (vendor, product) from settings/DeviceIds.h."""
    with open(device_ids_header, encoding="utf-8") as f:
        text = f.read()
    ids = []
    for name in ("kDefaultVendorId", "kDefaultProductId"):
        m = re.search(name + r"\s*=\s*(0[xX][0-9A-Fa-f]+|\d+)\s*;", text)
        if not m:
            raise ValueError("%s not found in %s" % (name, device_ids_header))
        ids.append(int(m.group(1), 0))
    return tuple(ids)


def check_card_rule(file_name, content, vendor, product):
    """Raises ValueError unless the file is a valid rule file that gives the
    seat's user access to the card's hidraw nodes."""
    base = os.path.basename(file_name)
    if not re.fullmatch(r"\d\d-[a-z0-9-]+\.rules", base):
        raise ValueError("file name %s is not NN-name.rules" % base)
    if not base < "73-seat-late.rules":
        raise ValueError("%s does not sort before 73-seat-late.rules" % base)
    rules = parse_rules(content)
    want = {"idVendor": "%04x" % vendor, "idProduct": "%04x" % product}
    found = False
    for number, pairs in rules:
        for key, attr, op, value in pairs:
            if attr in want and key in ("ATTR", "ATTRS", "ENV"):
                if key != "ATTRS":
                    raise ValueError("line %d: %s{%s} looks at the hidraw node itself, which has no USB ids; "
                                     "use ATTRS{%s}" % (number, key, attr, attr))
                if value != want[attr]:
                    raise ValueError("line %d: %s is %r, expected %r (four lower-case hex digits)"
                                     % (number, attr, value, want[attr]))
            if key == "ENV" and attr == "HID_ID":
                raise ValueError("line %d: HID_ID belongs to the hid parent, not to the hidraw node" % number)
        matches = {(k, a): v for k, a, o, v in pairs if o == "=="}
        if (matches.get(("SUBSYSTEM", None)) == "hidraw"
                and matches.get(("ATTRS", "idVendor")) == want["idVendor"]
                and matches.get(("ATTRS", "idProduct")) == want["idProduct"]
                and ("TAG", None, "+=", "uaccess") in pairs):
            found = True
    if not found:
        raise ValueError('no rule SUBSYSTEM=="hidraw", ATTRS{idVendor}=="%s", ATTRS{idProduct}=="%s", '
                         'TAG+="uaccess"' % (want["idVendor"], want["idProduct"]))


def main(argv):
    if len(argv) != 3:
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        return 2
    vendor, product = default_ids(argv[2])
    with open(argv[1], encoding="utf-8") as f:
        content = f.read()
    try:
        check_card_rule(argv[1], content, vendor, product)
    except ValueError as error:
        print("%s: %s" % (argv[1], error), file=sys.stderr)
        return 1
    print("%s: ok (%04x:%04x)" % (argv[1], vendor, product))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
