// korvex-sample: writes a complete data directory of the suite with a known
// mix of damage, for trying KORVEX out and for its tests. It never writes
// over a directory that holds the suite's files unless told to with --force.
// Exit code 0 when the sample was written, 1 when it was refused or a file
// could not be written, 2 for a bad command line.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "clients/client_record.h"
#include "dos/dos.h"
#include "kit/inspection.h"
#include "kit/sample.h"
#include "kit/tool_command_line.h"
#include "locks/lock_files.h"
#include "notes/reindex.h"
#include "shell/command_line.h"

using namespace korvex;

namespace {

// Runs in one pass that stops at the first problem: the arguments are parsed and checked, the
// directory is made, searched for files of the suite, and only then written into. Nothing touches
// the disk through the chosen directory until seed and month have passed their checks, so a bad
// command line leaves no trace there. Mistakes on the line leave through Fail, later failures
// print to stderr and return 1. The sample that WriteSample fills feeds either the JSON or the
// summary.
constexpr const char* kProgram = "korvex-sample";
constexpr const char* kUsage =
    "Usage: korvex-sample [OPTION]... DIR\n"
    "Writes sample data of the suite, with a known mix of damage, into DIR:\n"
    "the settings file (single-user, data drive C), the Schedule and Log\n"
    "databases, the notes of three months and the client list.\n\n"
    "Options:\n"
    "  --seed N          the sample of seed N (default 1); the same seed and\n"
    "                    month give the same bytes\n"
    "  --month \"MAR 91\"  the month whose notes are damaged, with the two\n"
    "                    before it, as the month prompt of korvex N takes it\n"
    "                    (MAR 91, mar91, 0391; default: the current month)\n"
    "  --manifest        prints what was planted, as JSON, instead of the summary\n"
    "  --force           writes over the suite's files that DIR holds\n"
    "  -h, --help        show this text and exit\n"
    "  -V, --version     show the version and exit\n\n"
    "Exit codes: 0 written, 1 refused or not written, 2 bad command line.\n";

// Returns the exit code as well as printing, so main can leave with a single return statement.
int Fail(const std::string& message) { return kit::CommandLineError(kProgram, message); }

// The suite's files that the directory of dos holds: whatever a data
// directory can hold, not only what the sample writes.
std::vector<std::string> SuiteFilesPresent(dos::Dos& dos, const kit::SampleMonth& month) {
  // Two searches are joined: fixed names are resolved one by one, while notes are found by listing
  // the drive, since their names vary with the month.
  std::vector<std::string> wanted = kit::SampleFileNames(month);
  wanted.push_back(NameOnDrive('C', kTempClientFileName).str());
  wanted.push_back(LockFileNameOf('C', kJobLock).str());
  std::vector<std::string> present;
  for (const std::string& name : wanted) {
    const dos::Dos::Resolved r = dos.Resolve(name);
    if (r.error == dos::kOk && r.exists) present.push_back(name);
  }
  std::vector<std::string> files;
  dos.ListDrive('C', files);
  for (const std::string& f : files) {
    // IsNoteFileName needs somewhere to put the month and year; only its yes or no is used here,
    // so notes of any month count.
    int m = 0;
    std::string year;
    if (kit::IsNoteFileName(f, m, year)) present.push_back("C:" + f);
  }
  return present;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  // Both values stay text until parsing is over, so the default seed passes through the same check
  // as a given one.
  std::string seed_text = "1", month_text;
  bool force = false, manifest = false;
  const kit::ToolCommandLine cl =
      kit::ParseToolCommandLine(args, [&](std::string_view arg, std::size_t& i, std::string& error) {
        if (arg == "--force") {
          force = true;
        } else if (arg == "--manifest") {
          manifest = true;
        } else if (IsOption(arg, "--seed")) {
          if (!TakeValue(arg, "--seed", args, i, seed_text)) error = "--seed needs a number";
        } else if (IsOption(arg, "--month")) {
          if (!TakeValue(arg, "--month", args, i, month_text)) error = "--month needs a month such as \"MAR 91\"";
        } else {
          return false;
        }
        return true;
      });
  // Comes before the checks below so that --help and --version work without a directory.
  if (const int code = kit::AnsweredCommandLine(cl, kProgram, kUsage); code >= 0) return code;
  const std::string& directory = cl.Directory;
  if (directory.empty()) return Fail("which directory? Such as: korvex-sample /tmp/office");
  std::uint64_t seed = 0;
  // Eighteen digits always fit in 64 bits, so stoull cannot throw. The digit test matters too:
  // stoull would wrap "-1" to a huge number and read "12x" as 12. Length counts leading zeros, so
  // a 19-digit "0...01" is refused.
  if (seed_text.empty() || seed_text.size() > 18 || seed_text.find_first_not_of("0123456789") != std::string::npos)
    return Fail("--seed " + seed_text + ": expected a number from 0 to 999999999999999999");
  seed = std::stoull(seed_text);

  // Serves only for today's date and the month prompt; the one bound to the directory is made once
  // that exists.
  dos::Dos here;
  kit::SampleMonth month = kit::MonthOfDate(here.Today());
  if (!month_text.empty()) {
    // The forms the month prompt of korvex N takes.
    FixedText<6> text;
    const auto m = MonthPromptAccepts(here, month_text, text) ? kit::ParseSampleMonth(text.view()) : std::nullopt;
    if (!m)
      return Fail("--month " + month_text +
                  ": expected a month as the month prompt of korvex N takes it, from JAN 60 to SEP 49, such as "
                  "\"MAR 91\", mar91 or 0391");
    month = *m;
  }
  // A month given by option has already passed this parse, so only the default taken from today's
  // date can fail here.
  if (!kit::ParseSampleMonth(month.Text())) return Fail("today lies past SEP 49: give --month");

  if (const std::string why = dos::MakeDirectory(directory); !why.empty()) {
    std::fprintf(stderr, "korvex-sample: %s: %s\n", directory.c_str(), why.c_str());
    return 1;
  }
  dos::Dos dos(directory);
  // Must run before WriteSample, or the sample's own files would be found.
  if (const std::vector<std::string> present = SuiteFilesPresent(dos, month); !present.empty() && !force) {
    std::fprintf(stderr, "korvex-sample: %s already holds files of the suite; nothing was written:\n",
                 directory.c_str());
    // The names without their drive, when they have one.
    for (const std::string& f : present)
      std::fprintf(stderr, "  %s\n", f.substr(f.size() >= 2 && f[1] == ':' ? 2 : 0).c_str());
    std::fprintf(stderr, "Choose an empty directory, or give --force to write over them.\n");
    return 1;
  }
  kit::Sample sample;
  if (const dos::IoResult r = kit::WriteSample(dos, seed, month, sample); r != dos::kOk) {
    std::fprintf(stderr, "korvex-sample: writing into %s failed with DOS error %u\n", directory.c_str(),
                 static_cast<unsigned>(r));
    for (const std::string& line : dos.TakeNotices()) std::fprintf(stderr, "%s\n", line.c_str());
    return 1;
  }
  if (manifest) {
    // Errors go to stderr, so stdout carries the JSON alone.
    std::fputs(kit::ManifestJson(sample).c_str(), stdout);
    return 0;
  }
  std::size_t links = 0;
  // Sums findings, not plantings: two plantings with 3 and 1 findings add up to 4.
  for (const kit::PlantedDamage& d : sample.Damage) links += d.Findings.size();
  std::printf("korvex-sample: wrote %zu files into %s (seed %llu, notes of", sample.Files.size(), directory.c_str(),
              static_cast<unsigned long long>(seed));
  for (const kit::SampleMonth& m : sample.Months) std::printf(" %s", m.Text().c_str());
  std::printf(")\nwith %zu broken links, a torn client record and a client list out of order.\n", links);
  return 0;
}
