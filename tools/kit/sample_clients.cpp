// The sample's client list: clients sorted by a program that did not fold
// case, with clients added at its end since, and a last record torn in the
// middle, as the table of planted damage says.
#include <algorithm>
#include <cstdio>

#include "clients/client_files.h"
#include "clients/client_record.h"
#include "kit/sample_build.h"

namespace korvex::kit::sample {

namespace {

constexpr const char* kFirstNames[] = {
    "ANNA", "BRIAN",  "CLARA", "DAVID", "EMMA",  "FRANK", "GRACE", "HENRY", "IRIS",  "JACK",
    "JANE", "JOHN",   "KAREN", "LEO",   "MARIA", "NICK",  "OLIVE", "PAUL",  "ROSE",  "SAM",
    "TINA", "VICTOR", "WENDY", "ALAN",  "BETH",  "CARL",  "DIANA", "ERIC",  "FIONA", "GEORGE",
};

std::string Lower(std::string_view upper) {
  std::string s(upper);
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

struct Client {
  std::string Name, Code;
};

struct ClientBuild {
  std::vector<Client> Clients;  // in the order they were added
  std::vector<std::uint8_t> File, Index;
  std::int32_t MixedCaseNames = 0;
};

using Row = DamageRow<ClientBuild>;

// The records in the order of a sort that did not fold case, the eighth
// added since behind them; the last one added begins with A, so that mode C
// moves it whatever came before it. The index follows the file.
Planted ClientOrder(Random& rnd, ClientBuild& b, const Row&, int) {
  std::vector<Client>& clients = b.Clients;
  const auto added = static_cast<std::ptrdiff_t>(clients.size() / 8);
  std::sort(clients.begin(), clients.end() - added, [](const Client& x, const Client& y) { return x.Name < y.Name; });
  clients.back().Name = "ADAMS, " + std::string(rnd.Pick(kFirstNames));

  const int count = static_cast<int>(clients.size());
  b.File.assign(static_cast<std::size_t>(count + 1) * kClientRecordSize, 0);
  b.Index.assign(kClientIndexSize, 0);
  ClientIndex entries;
  for (int k = 1; k <= count; ++k) {
    const Client& c = clients[static_cast<std::size_t>(k - 1)];
    ClientRecord record{};
    BlankClientRecord(record);
    StoreText<12>(record, kClientCodeOffset, c.Code);
    StoreText<30>(record, kClientNameOffset, c.Name);
    if (rnd.Chance(15)) StoreText<78>(record, kCommentLinesOffset, "Prefers calls before noon");
    std::copy(record.begin(), record.end(), RecordOf(b.File, kClientRecordSize, k).begin());
    entries.SetEntry(k, IndexEntryOf(record));
    b.MixedCaseNames += std::any_of(c.Name.begin(), c.Name.end(), [](char ch) { return ch >= 'a' && ch <= 'z'; });
  }
  std::copy(entries.Bytes.begin(), entries.Bytes.end(), b.Index.begin());
  Planted planted;
  planted.records = {0};
  return planted;
}

// A client being added when the power failed: part of a record behind the
// whole ones.
Planted TornTail(Random& rnd, ClientBuild& b, const Row&, int) {
  ClientRecord torn{};
  BlankClientRecord(torn);
  StoreText<12>(torn, kClientCodeOffset, "NEW001");
  StoreText<30>(torn, kClientNameOffset, "Newman, Olive");
  const auto part = static_cast<std::size_t>(rnd.Between(200, 900));
  b.File.insert(b.File.end(), torn.begin(), torn.begin() + static_cast<std::ptrdiff_t>(part));
  Planted planted;
  planted.records = {static_cast<std::int32_t>(b.Clients.size()) + 1};
  planted.detail = ": " + std::to_string(part) + " of " + std::to_string(kClientRecordSize) + " bytes";
  return planted;
}

using C = ProblemCode;
constexpr Row kClientDamage[] = {
    {"client-order", C::kClientOrder,
     "sorted without folding case, with clients added at the end since: not in mode C's order", 1, ClientOrder},
    {"torn-tail", C::kTornTail, "the last record of the client file is torn", 1, TornTail},
};

// Names in capitals, a few capitalised or in small letters, each with a
// code of its own.
void AddClients(Random& rnd, ClientBuild& b) {
  const int count = rnd.Between(260, 340);
  for (int i = 0; i < count; ++i) {
    const std::string surname = rnd.Pick(kSurnames);
    std::string name = surname + ", " + rnd.Pick(kFirstNames);
    const int style = rnd.Below(10);
    if (style >= 7) name = style == 9 ? Lower(name) : Capitalised(name);
    char digits[16];
    std::snprintf(digits, sizeof digits, "%03d", i + 1);
    b.Clients.push_back({name, surname.substr(0, 3) + digits});
  }
}

}  // namespace

dos::IoResult WriteClientSample(dos::Dos& dos, Random& rnd, Sample& sample) {
  ClientBuild b;
  AddClients(rnd, b);
  const ClientFileNames names = ClientFileNamesOf(kDrive);
  PlantAll(kClientDamage, rnd, b, sample.Damage, [&](const Row& row, const Planted& p) {
    PlantedDamage d{std::string(row.kind), "Clients", std::string(row.why) + p.detail, {}, {}, {}};
    const std::string_view name = ProblemOf(row.problem).name;
    for (const std::int32_t record : p.records)
      d.Problems.push_back({std::string(name), names.ClientFile.str(), record, "", static_cast<int>(row.problem)});
    return d;
  });
  sample.MixedCaseNames = b.MixedCaseNames;

  RecordWriter w(dos);
  const std::size_t whole = b.File.size() / kClientRecordSize * kClientRecordSize;
  w.Write(names.ClientFile.view(), kClientRecordSize,
          std::vector<std::uint8_t>(b.File.begin(), b.File.begin() + static_cast<std::ptrdiff_t>(whole)));
  w.Write(names.ClientIndex.view(), kClientIndexSize, b.Index);
  // The torn part goes behind the whole records, as a write cut short leaves it.
  int handle = -1;
  dos::IoResult r = dos.OpenExisting(names.ClientFile.view(), true, handle);
  if (r == dos::kOk) {
    std::size_t put = 0;
    r = dos.WriteAt(handle, static_cast<std::int64_t>(whole), std::span(b.File).subspan(whole), put);
    const dos::IoResult c = dos.Close(handle);
    if (r == dos::kOk) r = c;
  }
  w.Note(r);
  return w.First();
}

}  // namespace korvex::kit::sample
