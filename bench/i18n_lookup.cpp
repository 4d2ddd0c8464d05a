// Catalogue lookups: TDomain::FindTranslation against glibc's dgettext on the very same .mo files,
// and against a bare open + mmap + binary search (no checks, no prefetch) as the floor.
//
// At start the program writes .po files of 100, 10,000 and 100,000 entries into a temporary folder
// and compiles them with msgfmt. Lookups rotate over 4,096 random keys: hits (stored source
// strings) or misses (keys of the same shape that are not stored). "First" measures the first
// lookup of the 100,000-entry catalogue: finding, opening and mapping it, then one search; each
// iteration loads afresh (a new domain object; for glibc a folder it has not seen), with the file
// in the page cache.
// glibc translates only under an installed locale: run through scripts/bench-i18n.sh, which
// generates de_DE.UTF-8 first (without it the glibc rows report an error).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <libintl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "i18n/domain.h"
#include "i18n/gnugettext.h"

namespace {

constexpr int kKeyCount = 4096;
constexpr int kSizes[] = {100, 10000, 100000};
constexpr const char* kLocale = "de_DE.UTF-8";

const char* const kWords[] = {
    "port",    "open",     "close",   "device", "error",   "message", "display", "row",
    "text",    "speed",    "parity",  "bits",   "stop",    "flow",    "control", "buffer",
    "timeout", "write",    "read",    "signal", "line",    "model",   "command", "send",
    "demo",    "settings", "failed",  "unable", "invalid", "value",   "number",  "file",
    "folder",  "profile",  "section", "key",    "list",    "index",   "range",   "thread",
    "event",   "queue",    "wait",    "cannot", "connect", "status",  "modem",   "receive"};

struct TCatalogueSet {
  std::string Key(int entry) const {
    // Deterministic, varied keys of about 30 bytes; odd numbers are stored, even ones are misses.
    std::uint64_t mix = static_cast<std::uint64_t>(entry) * 0x9E3779B97F4A7C15ull;
    std::string key;
    for (int w = 0; w < 3; ++w) {
      mix ^= mix >> 29;
      mix *= 0xBF58476D1CE4E5B9ull;
      mix ^= mix >> 32;
      if (w) key += ' ';
      key += kWords[mix % (sizeof kWords / sizeof kWords[0])];
    }
    key[0] = static_cast<char>(key[0] - 'a' + 'A');
    return key + " #" + std::to_string(entry);
  }

  TCatalogueSet() {
    std::string pattern = (std::filesystem::temp_directory_path() / "bench-i18n-XXXXXX").string();
    Folder = ::mkdtemp(pattern.data());
    std::filesystem::create_directories(Folder + "/de_DE/LC_MESSAGES");
    for (int size : kSizes) {
      const std::string domain = "bench" + std::to_string(size);
      const std::string po = Folder + "/" + domain + ".po";
      {
        std::ofstream out(po);
        out << "msgid \"\"\nmsgstr \"\"\n\"Content-Type: text/plain; charset=UTF-8\\n\"\n\n";
        for (int i = 0; i < size; ++i) {
          const std::string key = Key(2 * i + 1);
          out << "msgid \"" << key << "\"\nmsgstr \"Übersetzung: " << key << "\"\n\n";
        }
      }
      const std::string mo = Folder + "/de_DE/LC_MESSAGES/" + domain + ".mo";
      const std::string command = "msgfmt -o '" + mo + "' '" + po + "'";
      if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "msgfmt failed: %s\n", command.c_str());
        std::exit(1);
      }
      Files[size] = mo;
      std::mt19937 rng(static_cast<unsigned>(size));
      for (int k = 0; k < kKeyCount; ++k) {
        const int entry = static_cast<int>(rng() % static_cast<unsigned>(size));
        Hits[size].push_back(Key(2 * entry + 1));
        Misses[size].push_back(Key(2 * entry));
      }
    }
    GlibcReady = std::setlocale(LC_ALL, kLocale) != nullptr;
    ::unsetenv("LANGUAGE");
    for (int size : kSizes) {
      const std::string domain = "bench" + std::to_string(size);
      // The locale's codeset is UTF-8, like the catalogues: glibc converts nothing.
      bindtextdomain(domain.c_str(), Folder.c_str());
    }
  }
  ~TCatalogueSet() { std::filesystem::remove_all(Folder); }

  const std::vector<std::string>& Keys(int size, bool hit) const {
    return hit ? Hits.at(size) : Misses.at(size);
  }

  std::string Folder;
  std::map<int, std::string> Files;
  std::map<int, std::vector<std::string>> Hits, Misses;
  bool GlibcReady = false;
};

TCatalogueSet& Catalogues() {
  static TCatalogueSet set;
  return set;
}

// ---- the floor: a bare binary search over the mapped file, no checks, no prefetch ----

struct TBareCatalogue {
  explicit TBareCatalogue(const std::string& path) {
    Fd = ::open(path.c_str(), O_RDONLY);
    struct stat info {};
    ::fstat(Fd, &info);
    Size = static_cast<std::size_t>(info.st_size);
    Base = static_cast<const unsigned char*>(::mmap(nullptr, Size, PROT_READ, MAP_SHARED, Fd, 0));
    std::memcpy(&N, Base + 8, 4);
    std::memcpy(&O, Base + 12, 4);
    std::memcpy(&T, Base + 16, 4);
  }
  ~TBareCatalogue() {
    ::munmap(const_cast<unsigned char*>(Base), Size);
    ::close(Fd);
  }
  std::uint32_t Word(std::size_t at) const {
    std::uint32_t w;
    std::memcpy(&w, Base + at, 4);
    return w;
  }
  std::string_view Find(std::string_view key) const {
    std::uint32_t low = 0, high = N;
    while (low < high) {
      const std::uint32_t mid = (low + high) / 2;
      const std::uint32_t length = Word(O + 8 * std::size_t{mid});
      const std::uint32_t offset = Word(O + 8 * std::size_t{mid} + 4);
      const std::size_t common = key.size() < length ? key.size() : length;
      int c = std::memcmp(key.data(), Base + offset, common);
      if (c == 0) c = key.size() < length ? -1 : key.size() > length ? 1 : 0;
      if (c == 0) {
        return std::string_view(
            reinterpret_cast<const char*>(Base) + Word(T + 8 * std::size_t{mid} + 4),
            Word(T + 8 * std::size_t{mid}));
      }
      if (c < 0) {
        high = mid;
      } else {
        low = mid + 1;
      }
    }
    return key;
  }
  int Fd = -1;
  std::size_t Size = 0;
  const unsigned char* Base = nullptr;
  std::uint32_t N = 0, O = 0, T = 0;
};

// ---- steady-state lookups ----

void BM_FindTranslation(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  const auto& keys = Catalogues().Keys(size, state.range(1) != 0);
  TDomain domain("bench" + std::to_string(size));
  domain.ChangeFolder(Catalogues().Folder);
  domain.ChangeLanguage("de_DE");
  benchmark::DoNotOptimize(domain.FindTranslation(""));
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(domain.FindTranslation(keys[i++ & (kKeyCount - 1)]));
  }
}

void BM_GlibcDgettext(benchmark::State& state) {
  if (!Catalogues().GlibcReady) {
    state.SkipWithError("locale de_DE.UTF-8 is not installed (run scripts/bench-i18n.sh)");
    return;
  }
  const int size = static_cast<int>(state.range(0));
  const bool hit = state.range(1) != 0;
  const auto& keys = Catalogues().Keys(size, hit);
  const std::string domain = "bench" + std::to_string(size);
  if (hit && std::strncmp(dgettext(domain.c_str(), keys[0].c_str()), "Übersetzung", 5) != 0) {
    state.SkipWithError("glibc does not translate: locale or catalogue not found");
    return;
  }
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(dgettext(domain.c_str(), keys[i++ & (kKeyCount - 1)].c_str()));
  }
}

void BM_BareFloor(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  const auto& keys = Catalogues().Keys(size, state.range(1) != 0);
  TBareCatalogue catalogue(Catalogues().Files.at(size));
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(catalogue.Find(keys[i++ & (kKeyCount - 1)]));
  }
}

// Translate: UTF-16 in, UTF-8 key, lookup in "default", decoding with the line-end rule, UTF-16
// out.
void BM_Translate(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  const auto& keys = Catalogues().Keys(size, state.range(1) != 0);
  const std::string program = Catalogues().Folder + "/translate" + std::to_string(size);
  std::filesystem::create_directories(program + "/locale/de_DE/LC_MESSAGES");
  std::filesystem::copy_file(Catalogues().Files.at(size),
                             program + "/locale/de_DE/LC_MESSAGES/default.mo",
                             std::filesystem::copy_options::overwrite_existing);
  std::vector<std::u16string> wide;
  for (const std::string& key : keys) wide.emplace_back(key.begin(), key.end());
  ::setenv("LANG", "de_DE.UTF-8", 1);
  StartTranslation(program + "/ledtest");
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Translate(wide[i++ & (kKeyCount - 1)]));
  }
  StopTranslation();
}

// ---- first lookup of the 100,000-entry catalogue ----

// The catalogues loaded stay mapped until the measurement ends, as glibc keeps its catalogues:
// only finding, opening, mapping and the first search are timed.
void BM_FirstFindTranslation(benchmark::State& state) {
  const auto& keys = Catalogues().Keys(100000, true);
  std::vector<std::unique_ptr<TDomain>> domains;
  domains.reserve(static_cast<std::size_t>(state.max_iterations));
  for (int k = 0; k < state.max_iterations; ++k) {
    domains.push_back(std::make_unique<TDomain>("bench100000"));
    domains.back()->ChangeFolder(Catalogues().Folder);
    domains.back()->ChangeLanguage("de_DE");
  }
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(domains[i]->FindTranslation(keys[i & (kKeyCount - 1)]));
    ++i;
  }
}

void BM_FirstGlibcDgettext(benchmark::State& state) {
  if (!Catalogues().GlibcReady) {
    state.SkipWithError("locale de_DE.UTF-8 is not installed (run scripts/bench-i18n.sh)");
    return;
  }
  // glibc keeps every catalogue it loaded: each iteration binds the domain to a folder it has not
  // seen (a symbolic link to the same catalogues), so that the lookup loads afresh.
  const auto& keys = Catalogues().Keys(100000, true);
  static int generation = 0;
  const std::string links = Catalogues().Folder + "/links" + std::to_string(generation++);
  std::filesystem::create_directories(links);
  std::vector<std::string> folders;
  for (int k = 0; k < state.max_iterations; ++k) {
    folders.push_back(links + "/" + std::to_string(k));
    std::filesystem::create_directory_symlink(Catalogues().Folder, folders.back());
  }
  std::size_t i = 0;
  int untranslated = 0;
  for (auto _ : state) {
    bindtextdomain("bench100000", folders[i].c_str());
    const char* found = dgettext("bench100000", keys[i & (kKeyCount - 1)].c_str());
    benchmark::DoNotOptimize(found);
    if (found == keys[i & (kKeyCount - 1)].c_str()) untranslated++;
    ++i;
  }
  if (untranslated != 0) state.SkipWithError("glibc did not translate on a first lookup");
  bindtextdomain("bench100000", Catalogues().Folder.c_str());
}

void BM_FirstBareFloor(benchmark::State& state) {
  const auto& keys = Catalogues().Keys(100000, true);
  const std::string& path = Catalogues().Files.at(100000);
  std::vector<std::unique_ptr<TBareCatalogue>> catalogues;
  catalogues.reserve(static_cast<std::size_t>(state.max_iterations));
  std::size_t i = 0;
  for (auto _ : state) {
    catalogues.push_back(std::make_unique<TBareCatalogue>(path));
    benchmark::DoNotOptimize(catalogues.back()->Find(keys[i++ & (kKeyCount - 1)]));
  }
}

void SizesAndOutcomes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"entries", "hit"});
  for (int size : kSizes) {
    b->Args({size, 1});
    b->Args({size, 0});
  }
}

BENCHMARK(BM_FindTranslation)->Apply(SizesAndOutcomes);
BENCHMARK(BM_GlibcDgettext)->Apply(SizesAndOutcomes);
BENCHMARK(BM_BareFloor)->Apply(SizesAndOutcomes);
BENCHMARK(BM_Translate)->Apply(SizesAndOutcomes);
BENCHMARK(BM_FirstFindTranslation)->Iterations(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FirstGlibcDgettext)->Iterations(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FirstBareFloor)->Iterations(100)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Catalogues();  // compile the catalogues before the first measurement
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
