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
        # Changed: --month takes what the month prompt takes, so apr91 or 0491, not apr1991.
        self.assertEqual(run([tool("korvex-sample"), "--seed", "7", "--month", "apr91", d]).returncode, 0)
        self.assertIn("APR91NOT.QDF", digest(d))
        self.assertNotIn("JAN91NOT.QDF", digest(d))

    def test_never_writes_over_the_suites_files_unless_forced(self):
        a, _ = self.sample("a")
        with open(os.path.join(a, "M--WORK.QDF"), "r+b") as f:
            f.write(b"real data")
        before = digest(a)
        _, r = self.sample("a", expect=1)
        self.assertIn(b"\n  M--WORK.QDF\n", r.stderr)
        self.assertIn(b"\n  Q-D-RATE.DAT\n", r.stderr)  # a name without a drive, whole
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
                     ["--month", "APR 1991", d],
                     ["--bogus", d], [d, d + "2"]):
            with self.subTest(args=args):
                self.assertEqual(run([tool("korvex-sample"), *args]).returncode, 2)
        self.assertFalse(os.path.exists(d))
        r = run([tool("korvex-sample"), "--version"])
        self.assertEqual(r.stdout.decode().strip(), "korvex-sample " + VERSION)
        # -h and -V are --help and --version, not a directory; another single dash is a mistake.
        for program in ("korvex-sample", "korvex-inspect"):
            with self.subTest(program=program):
                here = os.path.join(self.tmp, "cwd-" + program)
                os.mkdir(here)
                r = subprocess.run([tool(program), "-h"], cwd=here, capture_output=True, timeout=60)
                self.assertEqual(r.returncode, 0)
                self.assertIn(b"Usage: " + program.encode(), r.stdout)
                r = subprocess.run([tool(program), "-V"], cwd=here, capture_output=True, timeout=60)
                self.assertEqual(r.stdout.decode().strip(), program + " " + VERSION)
                self.assertEqual(subprocess.run([tool(program), "-x"], cwd=here, capture_output=True).returncode, 2)
                self.assertEqual(os.listdir(here), [])
        # The month forms of korvex N's prompt.
        e = os.path.join(self.tmp, "e")
        self.assertEqual(run([tool("korvex-sample"), "--month", "0391", e]).returncode, 0)
        self.assertIn("MAR91NOT.QDF", digest(e))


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
        # Changed: the index pass writes over the old index, so a rebuild that
        # changes no entry lists no change; the rewrite's moves always do.
        self.assertEqual({w["problem"] for w in whys},
                         {"client-order", "torn-tail"} | {p["problem"] for p in clients["problems"]})

    def test_the_manifest_names_the_damage_by_the_problem_table(self):
        _, m = self.manifest("m", "--seed", "2")
        for x in m["damage"]:
            with self.subTest(kind=x["kind"]):
                names = {l["problem"] for l in x["links"]} | {p["kind"] for p in x["problems"]}
                self.assertEqual(names, set() if x["problem"] is None else {x["problem"]})
        self.assertEqual({x["problem"] for x in m["damage"]},
                         {None, "no-record", "primary-not-returned", "reminder-not-returned", "remark-past-end",
                          "no-portion", "client-order", "torn-tail"})


def unattended(directory, *args):
    """korvex in a session of its own without a controlling terminal, as cron
    runs it: standard input from /dev/null, standard output and error into
    files. The exit code, the error output and the seconds it took."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err, open(os.devnull, "rb") as nothing:
        start = time.monotonic()
        code = subprocess.run(["setsid", "-w", tool("korvex"), "--directory=" + directory, *args], stdin=nothing,
                              stdout=out, stderr=err, timeout=120).returncode
        took = time.monotonic() - start
        err.seek(0)
        return code, err.read().decode(), took


class Unattended(Scratch):
    """--yes from a script: the exit bits of each outcome, the closing line on
    standard error, and a dry run that gives the bits of the real run."""

    def test_mode_s_on_the_sample_repairs_then_erases_the_leftovers_then_finds_nothing(self):
        d, _ = self.sample("s")
        before = digest(d)
        code, err, _ = unattended(d, "--yes", "--dry-run", "S")
        self.assertEqual(code, 5, err)
        self.assertEqual(digest(d), before)
        expected = [
            (5, "korvex S: 46 links erased (23 in C:M--WORK.QDF, 23 in C:M--JOURN.QDF): 10 no record, "
                "14 primary not returned, 14 reminder not returned, 8 remark past end; 8 left for another run\n"),
            (1, "korvex S: 8 links erased (4 in C:M--WORK.QDF, 4 in C:M--JOURN.QDF): 4 primary not returned, "
                "4 reminder not returned\n"),
            (0, "korvex S: no broken link in C:M--WORK.QDF or C:M--JOURN.QDF\n"),
        ]
        for number, (want, line) in enumerate(expected, 1):
            with self.subTest(run=number):
                code, err, _ = unattended(d, "--yes", "S")
                self.assertEqual((code, err), (want, line))
        self.assertEqual([l for l in found_links(inspect(d)[1]) if l[0] in ("Log", "Schedule")], [])

    def test_modes_n_and_c_repair_then_find_nothing(self):
        d, _ = self.sample("s")
        for args, first, second in (
                (["N", "--month=0391"], "korvex N: 6 links erased in MAR 91: 6 no portion\n", "korvex N: no broken link in MAR 91\n"),
                (["C"], "korvex C: 315 clients sorted, index rebuilt\n", "korvex C: 315 clients sorted, index rebuilt\n")):
            with self.subTest(args=args):
                self.assertEqual(unattended(d, "--yes", *args)[:2], (1, first))
                self.assertEqual(unattended(d, "--yes", *args)[:2], (0, second))

    def test_the_exit_bits_of_each_outcome(self):
        d, _ = self.sample("s")
        os.remove(os.path.join(d, "M--WORK.QDF"))
        code, err, _ = unattended(d, "--yes", "S")
        self.assertEqual(code, 8)
        self.assertIn("C:M--WORK.QDF (%s/M--WORK.QDF): seek: file not open; its open failed: file not found" % d, err)
        n, _ = self.sample("n")
        cases = [
            # what, the data directory, the arguments, the exit code, a part of the error output
            ("a month whose files are absent", n, ["--yes", "N", "--month=APR 91"], 8,
             "no job ran: the note files of APR 91 are not all there: C:APR91NOT.QDF cannot be opened: file not found"),
            ("no settings file", self.tmp, ["--yes", "S"], 8, "no job ran: Q-D-RATE.DAT cannot be opened: file not found"),
            ("no client file", n + "/none", ["--yes", "C"], 8, "no job ran: C:M--PRJCT.QDF cannot be opened"),
            ("a month the prompt refuses", n, ["--yes", "N", "--month=MAR 1991"], 16, "the month prompt does not take it"),
            ("--yes N without a month", n, ["N", "--yes"], 16, "--yes N needs the month"),
            ("a bad command line with --yes", n, ["S", "--bogus", "--yes"], 16, "unknown option --bogus"),
            ("a bad command line without it", n, ["-s"], 2, "unknown option -s"),
            ("no job chosen", n, ["--yes", "X"], 0, ""),
        ]
        os.mkdir(n + "/none")
        shutil.copy(os.path.join(n, "Q-D-RATE.DAT"), n + "/none")
        for what, directory, args, want, part in cases:
            with self.subTest(what):
                code, err, _ = unattended(directory, *args)
                self.assertEqual(code, want, err)
                self.assertIn(part, err)
                if not part:
                    self.assertEqual(err, "")
        # A plain run keeps its codes: 0 for a month whose files are absent, 255 when the input ends at a question.
        self.assertEqual(run([tool("korvex"), "--directory=" + n, "N"], keys=b"yyAPR 91\r").returncode, 0)
        r = run([tool("korvex"), "--directory=" + n, "S"], keys=b"y")
        self.assertEqual(r.returncode, 255)
        self.assertIn(b"korvex: input ended at a question; use --yes to answer it\n", r.stderr)

    def test_a_lock_held_by_other_initials_is_given_up_after_the_wait(self):
        d, _ = self.sample("s")
        with open(os.path.join(d, "Q-D-RATE.DAT"), "r+b") as f:
            f.seek(369)
            f.write(bytes([0x81, 0, 0, 0, 0, 0]))  # multi-user mode: the real 1.0
        with open(os.path.join(d, "TX.LOK"), "wb") as f:
            f.write(b"ABC")
        before = digest(d)
        code, err, took = unattended(d, "--yes", "--wait=2", "--initials=XYZ", "S")
        self.assertEqual((code, err), (8, "korvex: no job ran: lock held by ABC, gave up after 2 s\n"))
        self.assertGreaterEqual(took, 1.9)
        self.assertLess(took, 10)
        self.assertEqual(digest(d), before)
        # Ctrl+Break (SIGINT) during the wait: bit 32, and still no change.
        # The signal is sent once the program has its handler for it.
        with open(os.devnull, "rb") as nothing:
            p = subprocess.Popen([tool("korvex"), "--directory=" + d, "--yes", "--wait=60", "--initials=XYZ", "S"],
                                 stdin=nothing, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                 start_new_session=True)
            for _ in range(2000):
                with open("/proc/%d/status" % p.pid) as f:
                    caught = [l for l in f if l.startswith("SigCgt:")]
                if caught and int(caught[0].split()[1], 16) & (1 << 1):
                    break
                time.sleep(0.005)
            os.kill(p.pid, 2)
            _, err = p.communicate(timeout=30)
        self.assertEqual(p.returncode, 32, err)
        self.assertEqual(digest(d), before)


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

    def test_a_relative_directory_is_named_as_the_directory_itself(self):
        d, _ = self.sample("s")
        # The sample's directory given relative to where the tool starts, as
        # an argument and as --directory: every form names the same absolute
        # directory.
        for args in ([os.path.basename(d)], ["--directory=" + os.path.basename(d)], ["--json", os.path.basename(d)]):
            with self.subTest(args=args):
                r = subprocess.run([tool("korvex-inspect"), *args], cwd=os.path.dirname(d), capture_output=True,
                                   timeout=300)
                self.assertIn(r.returncode, (0, 1), r.stderr)
                out = r.stdout.decode()
                named = json.loads(out)["directory"] if "--json" in args else out.splitlines()[0]
                self.assertEqual(named, os.path.realpath(d) if "--json" in args else
                                 "Data directory: " + os.path.realpath(d))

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
        self.assertEqual(digest(d), before)
        # What nobody cannot write is what each job would need to write: the
        # files it opens for writing and, for mode C, the directory; the
        # settings file, which is only read, is not among them.
        if os.geteuid() != 0:
            self.assertEqual(as_other, as_owner)
            self.skipTest("not root: both runs are this user's, and nobody's needs cannot be tried")
        needs = sorted(p["file"] for x in as_other["databases"] for p in x["problems"] if p["kind"] == "job-needs-file")
        wanted = ["C:"] + ["C:" + n for n in ("M--WORK.QDF", "M--WORK.QDI", "WORKMMO.QDF", "M--JOURN.QDF",
                                             "M--JOURN.QDI", "APPTMMO.QDF", "M--PRJCT.QDF", "M--PRJCT.QDI")]
        wanted += ["C:%s91%s" % (m, s) for m in ("JAN", "FEB", "MAR") for s in ("NOT.QDF", "NOT.QDI", "NTE.QDF")]
        self.assertEqual(needs, sorted(wanted))
        for x in as_other["databases"]:
            x["problems"] = [p for p in x["problems"] if p["kind"] != "job-needs-file"]
        as_other["broken"] -= len(wanted)
        self.assertEqual(as_other, as_owner)

    def test_a_file_it_cannot_read_is_reported_not_fatal(self):
        d, binary = self.readable_copy("unreadable")
        os.chmod(os.path.join(d, "M--JOURN.QDF"), 0)
        if os.geteuid() != 0 and os.access(os.path.join(d, "M--JOURN.QDF"), os.R_OK):
            self.skipTest("this user reads every file")
        code, found = inspect(d, user="nobody", binary=binary)
        self.assertEqual(code, 1)
        schedule = [x for x in found["databases"] if x["name"] == "Schedule"][0]
        self.assertEqual([(p["kind"], p["file"]) for p in schedule["problems"] if p["kind"] != "job-needs-file"],
                         [("unreadable-file", "C:M--JOURN.QDF")])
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
