#!/usr/bin/env python3
"""The udev rule in packaging/ passes our parse check, and the check turns
down the mistakes it is there to catch.

    udev_rule_check_test.py <source dir>"""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import udev_rule_check as check  # noqa: E402

SOURCE = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
RULE = os.path.join(SOURCE, "packaging", "70-holvena-pd7.rules")
IDS = os.path.join(SOURCE, "settings", "DeviceIds.h")

GOOD = 'SUBSYSTEM=="hidraw", ATTRS{idVendor}=="3f57", ATTRS{idProduct}=="0d07", TAG+="uaccess"\n'


class ShippedRule(unittest.TestCase):
    def test_defaults_come_from_the_header(self):
        self.assertEqual(check.default_ids(IDS), (0x3F57, 0x0D07))

    def test_shipped_rule_passes(self):
        vendor, product = check.default_ids(IDS)
        with open(RULE, encoding="utf-8") as f:
            check.check_card_rule(RULE, f.read(), vendor, product)

    def test_command_line(self):
        self.assertEqual(check.main(["udev_rule_check.py", RULE, IDS]), 0)


class Mistakes(unittest.TestCase):
    def rejects(self, content, name="70-holvena-pd7.rules", ids=(0x3F57, 0x0D07)):
        with self.assertRaises(ValueError) as caught:
            check.check_card_rule(name, content, *ids)
        return str(caught.exception)

    def test_good_sample_passes(self):
        check.check_card_rule("70-holvena-pd7.rules", "# comment\n\n" + GOOD, 0x3F57, 0x0D07)

    def test_continued_line_passes(self):
        check.check_card_rule("70-holvena-pd7.rules",
                              'SUBSYSTEM=="hidraw", \\\n  ATTRS{idVendor}=="3f57", ATTRS{idProduct}=="0d07", \\\n'
                              '  TAG+="uaccess"\n', 0x3F57, 0x0D07)

    def test_upper_case_hex(self):
        self.assertIn("lower-case", self.rejects(GOOD.replace("3f57", "3F57")))

    def test_other_ids(self):
        self.rejects(GOOD, ids=(0x1234, 0x0D07))
        self.rejects(GOOD.replace("0d07", "d07"))

    def test_id_on_the_node_itself(self):
        self.assertIn("ATTRS", self.rejects(GOOD.replace("ATTRS{idVendor}", "ATTR{idVendor}")))

    def test_hid_id_on_hidraw(self):
        self.rejects('SUBSYSTEM=="hidraw", ENV{HID_ID}=="0003:00003F57:00000D07", TAG+="uaccess"\n')

    def test_no_uaccess(self):
        self.rejects(GOOD.replace('TAG+="uaccess"', 'MODE="0666"'))
        self.rejects(GOOD.replace('TAG+=', 'TAG=='))

    def test_not_hidraw(self):
        self.rejects(GOOD.replace('"hidraw"', '"usb"'))

    def test_syntax(self):
        self.assertIn("column", self.rejects(GOOD.replace('"hidraw"', 'hidraw')))
        self.assertIn("','", self.rejects(GOOD.replace('"hidraw", ', '"hidraw" ')))
        self.rejects(GOOD.replace('"uaccess"', '"uaccess",'))
        self.rejects(GOOD.replace('"uaccess"', '"uaccess'))
        self.assertIn("unknown key", self.rejects(GOOD.replace("SUBSYSTEM", "SUBSYSTEMZ")))
        self.assertIn("cannot be matched", self.rejects(GOOD + 'MODE=="0660", GROUP="plugdev"\n'))
        self.assertIn("cannot be assigned", self.rejects(GOOD.replace('SUBSYSTEM==', 'SUBSYSTEM=')))
        self.assertIn("attribute", self.rejects(GOOD.replace('ATTRS{idVendor}', 'ATTRS')))
        self.assertIn("attribute", self.rejects(GOOD.replace('SUBSYSTEM', 'SUBSYSTEM{x}')))
        self.assertIn("end of the file", self.rejects(GOOD.rstrip("\n") + "\\\n"))

    def test_file_name(self):
        self.assertIn("73-seat-late", self.rejects(GOOD, name="80-holvena-pd7.rules"))
        self.assertIn("73-seat-late", self.rejects(GOOD, name="73-zz.rules"))
        self.rejects(GOOD, name="holvena-pd7.rules")


if __name__ == "__main__":
    unittest.main(verbosity=2)
