#!/usr/bin/env python3
"""The kit's programs from the outside: korvex-sample writes the same bytes
for the same seed and month and never writes over the suite's files; the
damage it documents is what korvex-inspect finds; modes S, N and C of the real
korvex leave only the links whose repair depends on record order, and a
second mode S leaves nothing; korvex-inspect's exit codes and JSON; a file it
cannot read; the demo. Usage: kit_test.py BUILD_DIR SOURCE_DIR [TEST_NAME...]"""

import hashlib
import json
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import time
import unittest

import jsonschema

BUILD = SOURCE = ""
MONTH = "MAR 91"


def run(args, keys=None, user=None):
    prefix = []
    if user is not None and os.geteuid() == 0:
        prefix = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]
    return subprocess.run(prefix + args, input=keys, capture_output=True, timeout=300)


def tool(name):
    return os.path.join(BUILD, name)


def digest(directory):
    """Name and SHA-256 of every file of the directory."""
    out = {}
    for name in sorted(os.listdir(directory)):
        with open(os.path.join(directory, name), "rb") as f:
            out[name] = hashlib.sha256(f.read()).hexdigest()
    return out


def inspect(directory, *extra, user=None, binary=None):
    r = run([binary or tool("korvex-inspect"), "--json", *extra, directory], user=user)
    assert r.returncode in (0, 1), (r.returncode, r.stderr)
    found = json.loads(r.stdout)
    jsonschema.validate(found, SCHEMA, cls=jsonschema.Draft202012Validator)
    assert (r.returncode == 1) == (found["broken"] > 0)
    return r.returncode, found


def link_key(database, link):
    return (database, link["entry"], link["slot"], link["slot_number"], link["value"], link["rule"], link["rule_name"])


def found_links(found):
    return sorted(link_key(d["name"], l) for d in found["databases"] for l in d["links"])


def found_problems(found):
    return sorted((d["name"], p["kind"], p["file"]) for d in found["databases"] for p in d["problems"])


def korvex(directory, mode, keys):
    return run([tool("korvex"), "--directory=" + directory, mode], keys=keys)


class Scratch(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="korvex-kit-")
        os.chmod(self.tmp, 0o755)

    def tearDown(self):
        for root, dirs, files in os.walk(self.tmp):
            for n in dirs + files:
                os.chmod(os.path.join(root, n), 0o755)
        shutil.rmtree(self.tmp)

    def sample(self, name, *args, expect=0):
        d = os.path.join(self.tmp, name)
        r = run([tool("korvex-sample"), "--month", MONTH, *args, d])
        self.assertEqual(r.returncode, expect, r.stderr.decode())
        return d, r

    def manifest(self, name, *args):
        d, r = self.sample(name, "--manifest", *args)
        return d, json.loads(r.stdout)


class Sample(Scratch):
    def test_same_seed_and_month_give_the_same_bytes(self):
        a, _ = self.sample("a", "--seed", "7")
        b, _ = self.sample("b", "--seed", "7")
        self.assertEqual(len(digest(a)), 20)
        self.assertEqual(digest(a), digest(b))
        c, _ = self.sample("c", "--seed", "8")
        self.assertEqual(sorted(digest(a)), sorted(digest(c)))
        self.assertNotEqual(digest(a)["M--WORK.QDF"], digest(c)["M--WORK.QDF"])
        d = os.path.join(self.tmp, "d")
        self.assertEqual(run([tool("korvex-sample"), "--seed", "7", "--month", "apr1991", d]).returncode, 0)
        self.assertIn("APR91NOT.QDF", digest(d))
        self.assertNotIn("JAN91NOT.QDF", digest(d))

    def test_never_writes_over_the_suites_files_unless_forced(self):
        a, _ = self.sample("a")
        with open(os.path.join(a, "M--WORK.QDF"), "r+b") as f:
            f.write(b"real data")
        before = digest(a)
        _, r = self.sample("a", expect=1)
        self.assertIn(b"M--WORK.QDF", r.stderr)
        self.assertEqual(digest(a), before)
        # Any file of the suite counts, in any case, also a month the sample does not write.
        other = os.path.join(self.tmp, "other")
        os.mkdir(other)
        open(os.path.join(other, "apr93not.qdf"), "wb").close()
        _, r = self.sample("other", expect=1)
        self.assertEqual(sorted(os.listdir(other)), ["apr93not.qdf"])
        self.sample("a", "--force")
        self.assertNotEqual(digest(a), before)
        self.assertEqual(digest(a), digest(self.sample("fresh")[0]))

    def test_bad_command_lines(self):
        d = os.path.join(self.tmp, "x")
        for args in ([], ["--seed", "x", d], ["--seed"], ["--month", "XYZ 91", d], ["--month", "OCT 49", d],
                     ["--bogus", d], [d, d + "2"]):
            with self.subTest(args=args):
                self.assertEqual(run([tool("korvex-sample"), *args]).returncode, 2)
        self.assertFalse(os.path.exists(d))
        r = run([tool("korvex-sample"), "--version"])
        self.assertEqual(r.stdout.decode().strip(), "korvex-sample " + VERSION)


class SampleAndRepair(Scratch):
    def test_the_planted_damage_is_what_inspect_finds(self):
        for seed in ("1", "2", "3"):
            with self.subTest(seed=seed):
                d, m = self.manifest("s" + seed, "--seed", seed)
                code, found = inspect(d)
                self.assertEqual(code, 1)
                planted = sorted(link_key(x["database"], l) for x in m["damage"] for l in x["links"])
                self.assertGreater(len(planted), 40)
                self.assertEqual(found_links(found), planted)
                self.assertEqual(found_problems(found),
                                 sorted((x["database"], p["kind"], p["file"]) for x in m["damage"] for p in x["problems"]))
                self.assertEqual(found["note_months"], m["note_months"])
                clients = [x for x in found["databases"] if x["kind"] == "clients"][0]
                self.assertEqual(clients["order"]["mixed_case_names"], m["mixed_case_names"])
                self.assertFalse(clients["order"]["in_order"])
                self.assertEqual(found["settings"]["data_drive"], "C")
                self.assertFalse(found["settings"]["multi_user"])

    def test_modes_s_n_and_c_leave_only_the_leftovers_of_record_order(self):
        d, m = self.manifest("s")
        self.assertEqual(korvex(d, "S", b"yy").returncode, 0)
        self.assertEqual(korvex(d, "N", b"yy" + MONTH.encode() + b"\r").returncode, 0)
        self.assertEqual(korvex(d, "C", b"").returncode, 0)
        code, found = inspect(d)
        leftovers = sorted(link_key(x["database"], l) for x in m["damage"] for l in x["links_after_repair"])
        self.assertEqual(len(leftovers), 8)
        self.assertEqual(found_links(found), leftovers)
        self.assertEqual(found_problems(found), [])
        self.assertEqual(code, 1)
        marks = {x["name"]: x["index_mark"] for x in found["databases"] if x["kind"] == "entries"}
        self.assertEqual(marks, {"Log": "RE-INDEXED", "Schedule": "RE-INDEXED"})
        # A second run of mode S erases them and breaks nothing new.
        self.assertEqual(korvex(d, "S", b"yy").returncode, 0)
        code, found = inspect(d)
        self.assertEqual((code, found["broken"]), (0, 0))


    def explained_run(self, d, mode, keys):
        """The dry run's report of mode, checked against its schema, then the real run."""
        r = run([tool("korvex"), "--directory=" + d, "--dry-run", mode], keys=keys)
        self.assertEqual(r.returncode, 0, r.stderr)
        report = json.loads(r.stdout)
        jsonschema.validate(report, REPORT_SCHEMA, cls=jsonschema.Draft202012Validator)
        self.assertEqual(korvex(d, mode, keys).returncode, 0)
        return report

    def test_the_report_names_each_link_as_inspect_did_and_each_cascade_its_erasure(self):
        files = {"C:M--WORK.QDF": "Log", "C:M--JOURN.QDF": "Schedule", "C:MAR91NOT.QDF": "Notes MAR 91"}
        slots = {"PrimaryLink": ("primary", 0)}
        for j in range(1, 18):
            slots["ReminderLinks[%d]" % j] = ("reminder", j)
            slots["RemarkLinks[%d]" % j] = ("remark", j)
            slots["PortionLinks[%d]" % j] = ("portion", j)
        for mode, seed, keys, databases in (("S", "2", b"yy", ("Log", "Schedule")), ("S", "3", b"yy", ("Log", "Schedule")),
                                            ("N", "2", b"yy" + MONTH.encode() + b"\r", ("Notes MAR 91",))):
            with self.subTest(mode=mode, seed=seed):
                d, m = self.manifest("s%s%s" % (mode, seed), "--seed", seed)
                _, before = inspect(d)
                listed = {(x["name"], l["entry"], l["slot"], l["slot_number"]): l
                          for x in before["databases"] if x["name"] in databases for l in x["links"]}
                report = self.explained_run(d, mode, keys)
                erased, cascades = {}, 0
                for change in report["changes"]:
                    why = change["why"]
                    if why["problem"] == "entries-reindexed":
                        self.assertEqual((change["record"], mode), (0, "S"))
                        continue
                    key = (files[change["file"]], change["record"]) + slots[change["field"]]
                    self.assertEqual(change["new"], 0)
                    if key in listed:
                        # As the inspect tool listed it before the run, code, name and sentence.
                        self.assertNotIn("cascade", why)
                        link = listed[key]
                        self.assertEqual((why["code"], why["problem"], why["text"]),
                                         (link["code"], link["problem"], link["text"]))
                        self.assertEqual(change["old"], link["value"])
                    else:
                        # It held when the run began: the sentence names the erasure of its partner,
                        # which the report lists earlier.
                        self.assertTrue(why.get("cascade"), change)
                        partner = why["text"].rsplit("this run erased entry ", 1)[1]
                        entry, slot = partner.split("'s ")
                        field = "PrimaryLink" if slot == "primary-event link" else "ReminderLinks[%s]" % slot.split()[-1]
                        self.assertIn((change["file"], int(entry), field), erased, why["text"])
                        cascades += 1
                    erased[(change["file"], change["record"], change["field"])] = key
                self.assertEqual(sorted(listed), sorted(k for k in erased.values() if k in listed))
                _, after = inspect(d)
                left = sorted(link_key(x["name"], l) for x in after["databases"] if x["name"] in databases
                              for l in x["links"])
                self.assertEqual(left, sorted(link_key(x["database"], l) for x in m["damage"]
                                              if x["database"] in databases for l in x["links_after_repair"]))
                self.assertEqual(cascades, 4 if mode == "S" else 0)
                self.assertEqual(len(left), 8 if mode == "S" else 0)
        # Mode C: the index rebuilt, the client file rewritten in order without its torn last record.
        _, before = inspect(d)
        clients = [x for x in before["databases"] if x["kind"] == "clients"][0]
        report = self.explained_run(d, "C", b"")
        whys = [w for c in report["changes"] for w in [c["why"]] + c.get("also", [])]
        for p in clients["problems"]:
            self.assertIn((p["code"], p["problem"], p["text"]), [(w["code"], w["problem"], w["text"]) for w in whys])
        self.assertEqual(sorted({w["problem"] for w in whys}), ["client-index", "client-order", "torn-tail"])

    def test_the_manifest_names_the_damage_by_the_problem_table(self):
        _, m = self.manifest("m", "--seed", "2")
        for x in m["damage"]:
            with self.subTest(kind=x["kind"]):
                names = {l["problem"] for l in x["links"]} | {p["kind"] for p in x["problems"]}
                self.assertEqual(names, set() if x["problem"] is None else {x["problem"]})
        self.assertEqual({x["problem"] for x in m["damage"]},
                         {None, "no-record", "primary-not-returned", "reminder-not-returned", "remark-past-end",
                          "no-portion", "client-order", "torn-tail"})


class Inspect(Scratch):
    def test_exit_codes_and_command_lines(self):
        empty = os.path.join(self.tmp, "empty")
        os.mkdir(empty)
        code, found = inspect(empty)
        self.assertEqual(code, 1)
        self.assertEqual([p["kind"] for p in found["settings"]["problems"]], ["settings-missing"])
        for args in (["--bogus"], [empty, empty], ["--drive", "1=/tmp"], ["--drive", "C=" + empty + "/no"],
                     ["--directory=" + empty + "/no"], ["--directory"], ["--directory=" + empty, empty]):
            with self.subTest(args=args):
                r = run([tool("korvex-inspect"), *args])
                self.assertEqual(r.returncode, 2, r.stdout)
                self.assertIn(b"korvex-inspect:", r.stderr)
        self.assertEqual(run([tool("korvex-inspect"), "--version"]).stdout.decode().strip(), "korvex-inspect " + VERSION)
        self.assertEqual(run([tool("korvex-inspect"), "--help"]).returncode, 0)

    def test_the_three_forms_tell_the_same(self):
        d, _ = self.sample("s")
        summary = run([tool("korvex-inspect"), d]).stdout.decode()
        verbose = run([tool("korvex-inspect"), "--verbose", "--directory=" + d]).stdout.decode()
        _, found = inspect(d)
        self.assertIn("50 things are broken: 48 links and 2 other problems.", summary)
        self.assertIn("50 things are broken", verbose)
        for db in found["databases"]:
            for l in db["links"]:
                self.assertIn("%s %s %d" % (db["name"], "note" if l["slot"] == "portion" else "entry", l["entry"]), verbose)
        self.assertRegex(verbose, r"torn-tail \(10\): record [0-9]+ of C:M--PRJCT.QDF is torn")

    def test_the_json_of_unusual_directories(self):
        d, _ = self.sample("s")
        with open(os.path.join(d, "TX.LOK"), "wb") as f:
            f.write(b"ABC\r\n")
        os.remove(os.path.join(d, "WORKMMO.QDI"))
        os.rename(os.path.join(d, "M--JOURN.QDF"), os.path.join(d, "m--journ.qdf"))
        with open(os.path.join(d, "MAR91NOT.QDI"), "r+b") as f:
            f.truncate(100)
        code, found = inspect(d)
        self.assertEqual(found["lock"], {"name": "C:TX.LOK", "present": True, "error": 0, "owner": "ABC"})
        kinds = found_problems(found)
        self.assertIn(("Log", "missing-file", "C:WORKMMO.QDI"), kinds)
        self.assertIn(("Notes MAR 91", "torn-tail", "C:MAR91NOT.QDI"), kinds)
        self.assertEqual([p["kind"] for p in found["problems"]], ["lock-present"])
        schedule = [x for x in found["databases"] if x["name"] == "Schedule"][0]
        self.assertEqual(len(schedule["links"]), 21)
        # Mapped drives: the settings say C, and C is elsewhere.
        elsewhere = os.path.join(self.tmp, "cwd")
        os.mkdir(elsewhere)
        shutil.copy(os.path.join(d, "Q-D-RATE.DAT"), elsewhere)
        code, mapped = inspect(elsewhere, "--drive", "C=" + d)
        self.assertEqual(found_links(mapped), found_links(found))

    def readable_copy(self, name):
        """A sample owned by root in a directory and files that others may only read."""
        d, _ = self.sample(name)
        binary = os.path.join(self.tmp, "korvex-inspect")
        shutil.copy(tool("korvex-inspect"), binary)
        os.chmod(binary, 0o755)
        for f in os.listdir(d):
            os.chmod(os.path.join(d, f), 0o444)
        os.chmod(d, 0o555)
        return d, binary

    def test_it_opens_nothing_for_writing(self):
        d, binary = self.readable_copy("ro")
        before = digest(d)
        _, as_owner = inspect(d, binary=binary)
        code, as_other = inspect(d, user="nobody", binary=binary)
        self.assertEqual(code, 1)
        self.assertEqual(as_other, as_owner)
        self.assertEqual(digest(d), before)

    def test_a_file_it_cannot_read_is_reported_not_fatal(self):
        d, binary = self.readable_copy("unreadable")
        os.chmod(os.path.join(d, "M--JOURN.QDF"), 0)
        if os.geteuid() != 0 and os.access(os.path.join(d, "M--JOURN.QDF"), os.R_OK):
            self.skipTest("this user reads every file")
        code, found = inspect(d, user="nobody", binary=binary)
        self.assertEqual(code, 1)
        schedule = [x for x in found["databases"] if x["name"] == "Schedule"][0]
        self.assertEqual([(p["kind"], p["file"]) for p in schedule["problems"]], [("unreadable-file", "C:M--JOURN.QDF")])
        self.assertEqual(schedule["files"][0]["error"], 5)
        self.assertEqual(schedule["links"], [])
        log = [x for x in found["databases"] if x["name"] == "Log"][0]
        self.assertEqual(len(log["links"]), 21)


class Demo(unittest.TestCase):
    def test_make_demo_without_a_terminal(self):
        r = subprocess.run([os.path.join(SOURCE, "tools", "demo"), BUILD], stdin=subprocess.DEVNULL,
                           capture_output=True, timeout=300)
        out = r.stdout.decode()
        self.assertEqual(r.returncode, 0, out + r.stderr.decode())
        self.assertIn("the answers are y and y", out)
        # The first table, again above the one after the repair.
        self.assertEqual(out.count("Database       Files"), 3)
        self.assertEqual(out.count("50 things are broken"), 2)
        self.assertIn("50 things are broken", out)
        self.assertIn("16 things are broken: 14 links", out)

    def test_make_demo_in_a_terminal(self):
        """The demo in a real terminal: the warning, both questions answered by hand, the repair."""
        session = "korvex-demo-%d" % os.getpid()
        done = tempfile.mktemp(prefix="korvex-demo-")
        script = "%s %s; echo $? > %s" % (os.path.join(SOURCE, "tools", "demo"), BUILD, done)

        # A tmux server of its own with an empty configuration: neither the
        # user's server nor the user's settings take part.
        def tmux(*args, **kwargs):
            return subprocess.run(["tmux", "-u", "-f", "/dev/null", "-L", session, *args], **kwargs)

        tmux("new-session", "-d", "-s", session, "-x", "100", "-y", "40", "bash", "-c", script + "; sleep 60",
             check=True)

        def wait_for(text, seconds=30):
            for _ in range(seconds * 20):
                screen = tmux("capture-pane", "-p", "-t", session, capture_output=True, text=True).stdout
                if text in screen:
                    return screen
                time.sleep(0.05)
            self.fail("the terminal never showed %r:\n%s" % (text, screen))

        try:
            wait_for("Press Enter to start.")
            tmux("send-keys", "-t", session, "Enter", check=True)
            self.assertIn("Indexing the Schedule and Log databases is a DRASTIC measure.",
                          wait_for("Do you wish to proceed with this drastic measure?"))
            tmux("send-keys", "-t", session, "y", check=True)
            wait_for("ARE YOU SURE you wish to proceed?")
            tmux("send-keys", "-t", session, "Y", check=True)
            end = wait_for("a second run of korvex S erases")
            # Once the job has cleared the screen, before and after are on it together.
            self.assertIn("50 things are broken", end)
            self.assertIn("16 things are broken: 14 links", end)
            for _ in range(200):
                if os.path.exists(done) and open(done).read().strip():
                    break
                time.sleep(0.05)
            self.assertEqual(open(done).read().strip(), "0")
        finally:
            tmux("kill-server", capture_output=True)
            socket = os.path.join(os.environ.get("TMUX_TMPDIR", "/tmp"), "tmux-%d" % os.getuid(), session)
            if os.path.exists(socket):
                os.remove(socket)
            if os.path.exists(done):
                os.remove(done)


if __name__ == "__main__":
    BUILD, SOURCE = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    with open(os.path.join(SOURCE, "docs", "korvex-inspect.schema.json")) as f:
        SCHEMA = json.load(f)
    with open(os.path.join(SOURCE, "docs", "change-report.schema.json")) as f:
        REPORT_SCHEMA = json.load(f)
    VERSION = run([tool("korvex"), "--version"]).stdout.decode().split()[-1]
    unittest.main(argv=[sys.argv[0], "-v", *sys.argv[3:]])
